#include "common/encryption_unit.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using quillchart::encryption_error;
using quillchart::TWrenEncryption;

namespace {

QString run(TWrenEncryption::Action_kind action, const QString& input, const QString& key) {
    TWrenEncryption encryption;
    encryption.Action = action;
    encryption.Key = key;
    encryption.Input = input;
    encryption.run();
    return encryption.Output;
}

QString decrypt(const QString& input, const QString& key = {}) {
    return run(TWrenEncryption::Action_kind::decrypt, input, key);
}

QString encrypt(const QString& input, const QString& key = {}) {
    return run(TWrenEncryption::Action_kind::encrypt, input, key);
}

} // namespace

// Values worked out by hand from seed 0x10 and "abc", so that values already stored in
// configuration files keep decrypting (a round trip alone would not notice a shifted key position).
TEST(TWrenEncryption, DecryptsKnownValues) {
    struct known_value {
        QString cipher;
        QString key;
    };
    const known_value cases[] = {
        {"1024e42d", ""},                 // empty key: the built-in "Ube Nix"
        {"1024e42d", "Ube Nix"},          //
        {"1024E42D", "Ube"},              // longer key than text: only its start counts
        {"1024e42d", "Ube Nix and more"}, //
        {"1024d362", "U"},                // one character: used for every byte
        {"1024e41d", "Ub"},               // key shorter than text: wraps to its first byte
    };
    for (const known_value& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        EXPECT_EQ(decrypt(c.cipher, c.key), QStringLiteral("abc"));
    }
}

TEST(TWrenEncryption, RoundTripsUnderVariousKeys) {
    const QString texts[] = {"abc", "p", "a much longer password than any key", "ünïcödé pässwörd",
                             "with = ; [brackets] and \"quotes\""};
    const QString keys[] = {"", "9E4D07F", "k", "a key much longer than some of the texts"};
    const QRegularExpression lower_hex("^[0-9a-f]*$");
    for (const QString& key : keys) {
        for (const QString& text : texts) {
            SCOPED_TRACE((key + " / " + text).toStdString());
            const QString cipher = encrypt(text, key);
            EXPECT_EQ(cipher.size(), 2 + 2 * text.toUtf8().size());
            EXPECT_TRUE(lower_hex.match(cipher).hasMatch()) << cipher.toStdString();
            EXPECT_EQ(decrypt(cipher, key), text);
        }
    }
}

TEST(TWrenEncryption, AbcGivesSeedAndThreePairs) {
    const QString cipher = encrypt("abc");
    ASSERT_EQ(cipher.size(), 8);
    // The seed is the only randomness; it must vary or equal texts give equal ciphers.
    QSet<QString> seeds;
    for (int i = 0; i < 64; ++i)
        seeds.insert(encrypt("abc").left(2));
    EXPECT_GT(seeds.size(), 1) << "the seed does not change between runs";
}

TEST(TWrenEncryption, EmptyInputGivesEmptyOutputBothWays) {
    EXPECT_EQ(encrypt(""), QString());
    EXPECT_EQ(decrypt(""), QString());
}

TEST(TWrenEncryption, MalformedCipherRaisesAndKeepsDecodedPart) {
    TWrenEncryption encryption;
    encryption.Action = TWrenEncryption::Action_kind::decrypt;

    encryption.Input = "1f"; // a seed with no data
    EXPECT_THROW(encryption.run(), encryption_error);
    EXPECT_EQ(encryption.Output, QString());

    encryption.Input = "1024zz2d";
    EXPECT_THROW(encryption.run(), encryption_error);
    EXPECT_EQ(encryption.Output, QStringLiteral("a"));
}

TEST(TWrenEncryption, DefaultKeyCanBeReplaced) {
    TWrenEncryption custom("another default");
    const QString cipher = custom.encrypt("abc");
    EXPECT_EQ(custom.decrypt(cipher), QStringLiteral("abc"));
    EXPECT_NE(decrypt(cipher), QStringLiteral("abc"));
}
