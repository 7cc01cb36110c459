#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The one exception type of the platform stand-ins and of the system's own code. Its message is
// exactly the text the user sees in the application's default error handling.
class PlatformError : public std::exception {
public:
    explicit PlatformError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};
