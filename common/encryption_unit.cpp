/*
 * Encrypts a short text into hexadecimal and decrypts it again. The hexadecimal starts with a
 * random seed byte, then holds one byte for each UTF-8 byte of the text, each chained to the
 * previous state and the repeating key. encrypt writes the seed and each new state as two
 * lower-case digits. The decrypt branch of run reads the pairs back, undoing the XOR with the key
 * and then the add modulo 255 against the previous cipher byte. decrypt runs a temporary copy so
 * the caller's properties stay as they were.
 */
#include "common/encryption_unit.h"

#include <QRandomGenerator>
#include <algorithm>

namespace quillchart {

namespace {

// Gives 0 to 15 for a digit in either case, or -1 for any other character, which read_hex_pair
// turns into encryption_error.
int hex_digit_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads the pair (or lone last digit) starting at position; throws on anything else.
int read_hex_pair(const QByteArray& text, qsizetype position) {
    int value = 0;
    // The end is clamped to the text's size, so an odd-length text reads its last digit alone: a
    // final "a" gives 10 rather than a fault.
    const qsizetype end = std::min(position + 2, text.size());
    for (qsizetype i = position; i < end; ++i) {
        const int digit = hex_digit_value(text[i]);
        if (digit < 0)
            throw encryption_error("Not a hexadecimal value: '" +
                                   text.mid(position, 2).toStdString() + "'");
        value = value * 16 + digit;
    }
    return value;
}

void append_hex(QByteArray& out, int value) {
    static const char digits[] = "0123456789abcdef";
    // High digit first: 171 gives "ab".
    out.append(digits[(value >> 4) & 0xF]);
    out.append(digits[value & 0xF]);
}

} // namespace

TWrenEncryption::TWrenEncryption(QString default_key) : default_key_(std::move(default_key)) {}

QByteArray TWrenEncryption::key_bytes() const {
    // An empty Key falls back to the key given at construction. An empty result throws, because
    // both loops take an index modulo key.size().
    QByteArray key = (Key.isEmpty() ? default_key_ : Key).toUtf8();
    if (key.isEmpty())
        throw encryption_error("The encryption key is empty");
    return key;
}

QString TWrenEncryption::encrypt(const QString& text) const {
    if (text.isEmpty())
        return {};
    const QByteArray key = key_bytes();
    const QByteArray plain = text.toUtf8();

    // The seed makes two encryptions of one text differ, and it is written first so decryption can
    // start from it.
    int state = static_cast<int>(QRandomGenerator::global()->bounded(256));
    QByteArray out;
    out.reserve(2 + 2 * plain.size());
    append_hex(out, state);
    for (qsizetype j = 0; j < plain.size(); ++j) {
        const int p = static_cast<unsigned char>(plain[j]);
        // The key repeats: with a 3-byte key, the fourth text byte uses the first key byte again.
        const int k = static_cast<unsigned char>(key[j % key.size()]);
        // Modulo 255, not 256: bytes 0 and 255 fall together; texts never hold byte 0.
        state = ((state + p) % 255) ^ k;
        append_hex(out, state);
    }
    return QString::fromLatin1(out);
}

QString TWrenEncryption::decrypt(const QString& hex_text) const {
    // Works on a copy so this object's Input, Output and Action stay untouched. A malformed text
    // still throws out of run() here.
    TWrenEncryption worker(default_key_);
    worker.Key = Key;
    worker.Action = Action_kind::decrypt;
    worker.Input = hex_text;
    worker.run();
    return worker.Output;
}

void TWrenEncryption::run() {
    // Cleared first, so an empty Input leaves an empty Output.
    Output.clear();
    if (Input.isEmpty())
        return;
    if (Action == Action_kind::encrypt) {
        Output = encrypt(Input);
        return;
    }

    const QByteArray key = key_bytes();
    const QByteArray cipher = Input.toLatin1();
    QByteArray plain;
    try {
        // Two characters hold only the seed, so at least one byte pair must follow.
        if (cipher.size() <= 2)
            throw encryption_error("The encrypted text holds no data");
        int state = read_hex_pair(cipher, 0);
        qsizetype key_index = 0;
        for (qsizetype position = 2; position < cipher.size(); position += 2) {
            const int c = read_hex_pair(cipher, position);
            const int k = static_cast<unsigned char>(key[key_index++ % key.size()]);
            const int d = c ^ k;
            // Undoes (state + p) % 255: with state 200 and p 100 the cipher gives d = 45, and 45 -
            // 200 + 255 = 100.
            plain.append(static_cast<char>(state < d ? d - state : d - state + 255));
            // The next byte chains to this cipher byte, just as encrypt chained to its new state.
            state = c;
        }
    } catch (const encryption_error&) {
        // Keeps what was decoded before the bad pair, then rethrows.
        Output = QString::fromUtf8(plain);
        throw;
    }
    Output = QString::fromUtf8(plain);
}

} // namespace quillchart
