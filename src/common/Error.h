#pragma once
#include <QString>
#include <stdexcept>

namespace trellant {

// The one error type the core raises. The command line prints `text()` and
// exits non-zero. The window shows `summary()` in a message box and
// `detail()`, when there is one, in the box's Details: a failed statement
// keeps its SQL and the driver's words there, for whoever looks into it,
// out of the message a user reads.
class Error : public std::runtime_error {
public:
    explicit Error(const QString &text) : std::runtime_error(text.toStdString()), m_text(text), m_summary(text) { }
    // `text` is the whole story, as the command line prints it.
    Error(const QString &text, const QString &summary, const QString &detail)
        : std::runtime_error(text.toStdString()), m_text(text), m_summary(summary), m_detail(detail)
    {
    }
    const QString &text() const { return m_text; }
    const QString &summary() const { return m_summary; }
    const QString &detail() const { return m_detail; }

private:
    QString m_text;
    QString m_summary;
    QString m_detail;
};

} // namespace trellant
