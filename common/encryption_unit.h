#pragma once

#include <QString>
#include <stdexcept>

namespace quillchart {

// Raised when a text to decrypt is not a seed followed by hexadecimal byte pairs.
class encryption_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Turns a short text into hexadecimal digits and back under a text key. It only hides a
// value from casual reading (a password in an INI file); it is not a cipher to rely on.
class TWrenEncryption {
public:
    enum class Action_kind { encrypt = 0, decrypt = 1 };

    // The key used when Key is empty. A constructor argument so that a deployment can
    // choose its own, while the old default keeps reading existing files.
    static QString built_in_default_key() { return QStringLiteral("Ube Nix"); }

    explicit TWrenEncryption(QString default_key = built_in_default_key());

    QString Input;
    QString Key;
    QString Output;
    Action_kind Action = Action_kind::encrypt;

    // Sets Output from Input. Decrypting malformed input throws encryption_error and
    // leaves in Output what was decoded before the fault.
    void run();

    // One-call forms of run() that leave the properties untouched.
    QString encrypt(const QString& text) const;
    QString decrypt(const QString& hex_text) const;

private:
    QByteArray key_bytes() const;

    QString default_key_;
};

} // namespace quillchart
