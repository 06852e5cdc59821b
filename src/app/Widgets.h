#pragma once
#include <QComboBox>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <limits>

// A line edit cuts its text at 32,767 characters unless told otherwise;
// values from the settings file must come back whole when it is saved.
inline constexpr int kUnlimitedTextLength = std::numeric_limits<int>::max();

// A line edit with a browse button for a folder.
class DirectoryEdit : public QWidget {
    Q_OBJECT
public:
    using Browse = std::function<void(DirectoryEdit *)>;
    explicit DirectoryEdit(QWidget *parent = nullptr);
    QString text() const { return m_edit->text(); }
    void setText(const QString &t) { m_edit->setText(t); }
    QLineEdit *lineEdit() const { return m_edit; }
    QToolButton *browseButton() const { return m_button; }
    void setBrowse(Browse b) { m_browse = std::move(b); }

private:
    QLineEdit *m_edit;
    QToolButton *m_button;
    Browse m_browse;
};

// Paints one protocol item: the rectangle, the item index, whether it is
// selected, on a painter set up for the list or the closed box.
using ProtocolItemPainter =
    std::function<void(QPainter &, int index, const QRect &rect, bool selected, const QPalette &palette)>;

// The protocol list draws its items itself, picture and text, in the open
// list and in the closed box alike.
class ProtocolCombo : public QComboBox {
    Q_OBJECT
public:
    explicit ProtocolCombo(QWidget *parent = nullptr);
    void setItemPainter(ProtocolItemPainter p);
    static constexpr int kItemHeight = 20;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ProtocolItemPainter m_painter;
};

class ProtocolDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    ProtocolDelegate(ProtocolItemPainter painter, QObject *parent)
        : QStyledItemDelegate(parent), m_painter(std::move(painter))
    {
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    ProtocolItemPainter m_painter;
};

// Stepping through an editable name box with the arrow keys (Up, Down,
// Page Up, Page Down) would run a query at each step; the box says its
// text has changed once the keys have rested for `restMs` instead. Typing
// and picking from the list still say so at once.
void settleArrowKeys(QComboBox *box, int restMs = 250);

// Gives a name list new names without a change signal; the text typed stays.
void setComboNames(QComboBox *combo, const QStringList &names);
