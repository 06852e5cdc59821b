#pragma once
#include <QString>

#include <functional>
#include <memory>

#include "common/WaitCursor.h"
#include "db/Database.h"
#include "reports/ResultModel.h"

class QWidget;
class UserDialogs;

namespace trellant::grid {
class SourceFiles;
}

// What the window shares with the controllers of its pages: the status
// line, the cursor, the guarded call that shows an error in a message box,
// the one connection, the dialogs, and what was read from one rebuild. The
// window implements it; a page reaches the others only through here.
class WindowServices {
public:
    virtual ~WindowServices() = default;

    virtual trellant::Database &connection() = 0;
    virtual UserDialogs &dialogs() = 0;
    // The parent of every box a page opens.
    virtual QWidget *dialogParent() = 0;
    virtual void setStatus(const QString &text) = 0;
    virtual void setScreenCursor(trellant::WaitCursor cursor) = 0;
    // The per-user folder of the SQLite file and the settings file.
    virtual QString GetDataFolder() const = 0;
    // The settings file in that folder.
    virtual QString settingsFilePath() const = 0;
    virtual QString statusText() const = 0;
    // Keeps every command out of reach while a rebuild runs, and back.
    virtual void setCommandsEnabled(bool enabled) = 0;
    virtual void closeWindow() = 0;
    // While a rebuild runs the pages' commands do nothing.
    virtual bool isBusy() const = 0;
    // Runs a handler body; an error ends it and is shown in a message box.
    virtual void runGuarded(const std::function<void()> &body) = 0;

    // Forgets the dependency graph and the source files, to be read again.
    virtual void forgetDependencyGraph() = 0;
    // Before a page answers from what it read earlier (the dependency
    // graph, the source files): when another program has rebuilt the
    // database since, that is forgotten, to be read again, and the rebuild
    // label is brought up to date. True when it was.
    virtual bool forgetWhatAnotherRebuildReplaced() = 0;
    // Runs `read` in one read with the rebuild record; what was read from
    // an older rebuild is forgotten first.
    virtual void readFromOneRebuild(const std::function<void()> &read) = 0;
    // The sourcefile table, read once per connection and rebuild (nullptr
    // when not connected).
    virtual std::shared_ptr<const trellant::grid::SourceFiles> sourceFiles() = 0;
    // The sourcefile table as held now, not read (nullptr when forgotten).
    virtual std::shared_ptr<const trellant::grid::SourceFiles> heldSourceFiles() const = 0;
    // Shows a report's rows in the Analyze page's grid, that page first,
    // the columns widened; returns the rows shown.
    virtual int showInGrid(trellant::ResultSet rows, const QString &title) = 0;
};

// Shows a busy cursor for its lifetime and the default one afterwards,
// also when the work in between fails.
class BusyCursor {
public:
    BusyCursor(WindowServices &window, trellant::WaitCursor cursor) : m_window(window)
    {
        m_window.setScreenCursor(cursor);
    }
    ~BusyCursor() { m_window.setScreenCursor(trellant::WaitCursor::Default); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;

private:
    WindowServices &m_window;
};
