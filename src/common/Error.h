#pragma once
#include <QString>
#include <stdexcept>

namespace trellant {

// The one error type the core raises. Handlers in the window show `text()`
// in a message box; the command line prints it and exits non-zero.
class Error : public std::runtime_error {
public:
    explicit Error(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) { }
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

} // namespace trellant
