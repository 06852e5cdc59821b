#pragma once
#include <QDialog>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The editor of the settings file's [Sources] section: for each kind of
// source a user can set, a check box (cleared: no files of the kind) and a
// line of patterns, empty for the standard ones, which it shows greyed.
// Copybooks offer *.dcl and *.inc, where estates keep Db2 declarations and
// includes. OK checks every line and stays open on a bad one, saying which.
class SourcePatternsDialog : public QDialog {
    Q_OBJECT
public:
    // `texts`: kind -> the text of its key, for the keys the file holds.
    explicit SourcePatternsDialog(const QHash<QString, QString> &texts, QWidget *parent = nullptr);

    struct Row {
        QString kind;
        QCheckBox *check;
        QLineEdit *edit;
    };
    // One row per SettableSourceKinds(), in that order.
    const std::vector<Row> &rows() const { return m_rows; }
    QLineEdit *edit(const QString &kind) const;
    QCheckBox *check(const QString &kind) const;
    QPushButton *btnAddCopybookKinds;
    QLabel *lblError;

    // Kind -> the text its key is to hold, or nullopt where the key goes
    // and the standard patterns apply; every row's kind.
    QHash<QString, std::optional<QString>> settings() const;

    void accept() override;

private:
    std::vector<Row> m_rows;
};
