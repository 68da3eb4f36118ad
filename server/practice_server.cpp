/*
 * Administers a practice's server after it is created: opening it to one network and closing it
 * again, encrypting backups, and dumping, checking and restoring the database. A network change
 * writes an included settings file, makes sure postgresql.conf includes it, rewrites pg_hba.conf
 * and restarts the server. A backup is a pg_dump in custom format; with a passphrase it is sealed
 * with AES-256-GCM under a PBKDF2 key, and its header is bound in as authenticated data.
 * verify_backup restores into a throwaway server and compares row counts and the audit chain.
 * restore_database restores into a staging database and swaps names only once its audit chain is
 * whole.
 */
#include "server/practice_server.h"

#include "server/database_admin.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace quillchart::server {

namespace {

// Signature of an encrypted backup. After it come the salt (16 bytes), the iteration count as 4
// big-endian bytes and the IV (12 bytes): 10+16+4+12 = 42 bytes before the ciphertext. A 16-byte
// GCM tag ends the file.
const QByteArray backup_magic = QByteArrayLiteral("QCBACKUP1\n");
constexpr int salt_size = 16;
constexpr int iv_size = 12;
constexpr int tag_size = 16;
// Iteration count written into each new backup. decrypt_file reads the count from the file, so
// changing this keeps older backups readable.
constexpr quint32 key_iterations = 600000;
// Network settings file inside the cluster folder, pulled in by an include line in
// postgresql.conf.
const QString network_conf = QStringLiteral("quillchart-network.conf");

// Replaces the file whole through QSaveFile; a short write counts as failure. The file is then set
// to 0600 and, as root, handed to the service account so the server can read it.
void write_private_file(const LocalCluster& cluster, const QString& path, const QByteArray& text) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw AdminError(QStringLiteral("Cannot write %1").arg(path));
    ::chmod(QFile::encodeName(path).constData(), 0600);
    if (!cluster.service_user().isEmpty()) {
        const passwd* entry = ::getpwnam(cluster.service_user().toLocal8Bit().constData());
        if (!entry || ::chown(QFile::encodeName(path).constData(), entry->pw_uid, entry->pw_gid) != 0)
            throw AdminError(QStringLiteral("Cannot hand %1 to the account %2")
                                 .arg(path, cluster.service_user()));
    }
}

// Holds the same rules LocalCluster writes at creation. close_to_network restores exactly these,
// and open_to_network appends the network lines to them.
QString base_host_rules(const LocalCluster& cluster) {
    return QStringLiteral("# The bootstrap superuser only through the socket, for the folder's owner.\n"
                          "local all %1 peer map=quillchart\n"
                          "local all all scram-sha-256\n"
                          "host all all 127.0.0.1/32 scram-sha-256\n")
        .arg(cluster.superuser());
}

// Runs a program to its end; throws with its output when it fails.
void run_program(const QString& program, const QStringList& arguments, const QString& what) {
    QProcess process;
    process.setWorkingDirectory(QStringLiteral("/"));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        throw AdminError(QStringLiteral("Cannot run %1: %2").arg(program, process.errorString()));
    // Waits with no time limit, unlike LocalCluster::run_tool, which waits three minutes.
    process.waitForFinished(-1);
    const QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
    // A crash fails the run as well as a non-zero exit code.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw AdminError(QStringLiteral("%1 failed:\n%2").arg(what, output));
}

// The include line is added only when that exact line is absent, so repeated open and close calls
// do not stack it. include_if_exists lets the server start even when the network file is missing.
void set_conf_include(const LocalCluster& cluster) {
    const QString conf = cluster.cluster_dir() + QStringLiteral("/postgresql.conf");
    QFile file(conf);
    if (!file.open(QIODevice::ReadOnly))
        throw AdminError(QStringLiteral("Cannot read %1").arg(conf));
    QByteArray text = file.readAll();
    file.close();
    const QByteArray include = "include_if_exists = '" + network_conf.toUtf8() + "'\n";
    if (!text.contains(include))
        write_private_file(cluster, conf, text + "\n# Opening to a practice's network\n" + include);
}

// stop() does nothing on a server that is down, so this also starts a stopped server.
// listen_addresses takes effect only at a server start.
void restart(LocalCluster& cluster) {
    cluster.stop();
    cluster.start();
}

// Owns one OpenSSL cipher context and frees it on every exit path, throws included.
struct cipher_context {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    ~cipher_context() { EVP_CIPHER_CTX_free(context); }
};

// PBKDF2 with HMAC-SHA-256 gives a 32-byte key, the size AES-256 takes.
QByteArray derive_key(const QByteArray& passphrase, const QByteArray& salt, quint32 iterations) {
    QByteArray key(32, '\0');
    if (PKCS5_PBKDF2_HMAC(passphrase.constData(), int(passphrase.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                          int(iterations), EVP_sha256(), int(key.size()),
                          reinterpret_cast<unsigned char*>(key.data())) != 1)
        throw AdminError(QStringLiteral("Cannot derive the backup key."));
    return key;
}

// A throwaway server in a folder of its own under /tmp, stopped and removed at the end.
class throwaway_cluster {
public:
    // The Xs become a unique suffix. The folder is set to 0711 so that, as root, the service
    // account can pass through to its cluster folder. QTemporaryDir removes the whole folder when
    // it is destroyed.
    throwaway_cluster() : folder_(QStringLiteral("/tmp/qc-verify-XXXXXX")) {
        if (!folder_.isValid())
            throw AdminError(QStringLiteral("Cannot make a folder for the throwaway server."));
        ::chmod(QFile::encodeName(folder_.path()).constData(), 0711);
        cluster_ = std::make_unique<LocalCluster>(folder_.path() + QStringLiteral("/data"));
        cluster_->create(0);
    }
    // Runs before the members are destroyed, so the folder is removed under a stopped server. Stop
    // errors are swallowed because a destructor must not throw.
    ~throwaway_cluster() {
        try {
            cluster_->stop();
        } catch (const std::exception&) {
        }
    }
    const LocalCluster& cluster() const { return *cluster_; }

private:
    QTemporaryDir folder_;
    std::unique_ptr<LocalCluster> cluster_;
};

// pg_dump and pg_restore reach the superuser the way connect_superuser does: through the socket
// folder, where peer authentication applies.
QStringList connection_arguments(const LocalCluster& cluster) {
    return {QStringLiteral("-h"), cluster.socket_dir(), QStringLiteral("-p"),
            QString::number(cluster.port()), QStringLiteral("-U"), cluster.superuser()};
}

// The backup as pg_restore reads it: the file itself, or its decrypted copy in folder.
QString readable_dump(const QString& file, const std::optional<QByteArray>& passphrase,
                      const QTemporaryDir& folder) {
    // Recognised by its leading signature alone; any other file goes to pg_restore as it stands.
    if (!is_encrypted_backup(file))
        return file;
    if (!passphrase)
        throw AdminError(QStringLiteral("%1 is encrypted: give its passphrase.").arg(file));
    const QString plain = folder.filePath(QStringLiteral("backup.dump"));
    decrypt_file(file, plain, *passphrase);
    return plain;
}

} // namespace

void ensure_server_certificate(const LocalCluster& cluster) {
    const QString certificate = cluster.cluster_dir() + QStringLiteral("/server.crt");
    const QString key = cluster.cluster_dir() + QStringLiteral("/server.key");
    // Existing files are kept, so a given or earlier certificate is not replaced. When only one of
    // the two exists, both are made anew.
    if (QFileInfo::exists(certificate) && QFileInfo::exists(key))
        return;
    QString host = QHostInfo::localHostName();
    // A host name with other characters, or longer than 63, falls back to a fixed name, so that it
    // can go into the subject and subjectAltName arguments unchanged.
    static const QRegularExpression plain_name(QStringLiteral("^[A-Za-z0-9.-]{1,63}$"));
    if (!plain_name.match(host).hasMatch())
        host = QStringLiteral("quillchart-server");
    // Makes a self-signed P-256 certificate valid for 3650 days. The key is left unencrypted
    // (-nodes) so the server can read it at start with no passphrase.
    run_program(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                 QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                 QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                 QStringLiteral("-days"), QStringLiteral("3650"), QStringLiteral("-subj"),
                 QStringLiteral("/CN=") + host, QStringLiteral("-addext"),
                 QStringLiteral("subjectAltName=DNS:") + host, QStringLiteral("-keyout"), key,
                 QStringLiteral("-out"), certificate},
                QStringLiteral("Making the server's certificate"));
    // openssl writes both files as the running user. Reading them back through write_private_file
    // makes them 0600 and, as root, the service account's; PostgreSQL refuses a key file that
    // others can read.
    for (const QString& path : {certificate, key}) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw AdminError(QStringLiteral("Cannot read %1").arg(path));
        write_private_file(cluster, path, file.readAll());
    }
}

void check_network_request(const QString& listen_address, const QString& allowed_network) {
    const QHostAddress address(listen_address);
    if (address.isNull())
        throw AdminError(QStringLiteral("--listen takes an IP address of this computer, such as "
                                        "192.168.1.10 (not a name)."));
    if (address.isEqual(QHostAddress::AnyIPv4) || address.isEqual(QHostAddress::AnyIPv6))
        throw AdminError(QStringLiteral("--listen takes one address of this computer, not every "
                                        "address."));
    const auto [network, prefix] = QHostAddress::parseSubnet(allowed_network);
    // A value without a slash is refused even if it parses.
    if (network.isNull() || !allowed_network.contains(QLatin1Char('/')))
        throw AdminError(QStringLiteral("--allow takes a network such as 192.168.1.0/24."));
    if (prefix == 0)
        throw AdminError(QStringLiteral("--allow %1 would let every computer in: name the "
                                        "practice's network.")
                             .arg(allowed_network));
    if (network.protocol() != address.protocol())
        throw AdminError(QStringLiteral("--listen and --allow must both be IPv4 or both IPv6."));
}

QString host_rules(const QString& superuser, const QString& allowed_network) {
    const auto [network, prefix] = QHostAddress::parseSubnet(allowed_network);
    // The CIDR is written from the parsed network and prefix, not from the given text. In
    // pg_hba.conf the first matching line wins, so the superuser is rejected from the network even
    // over TLS. Other roles need TLS and SCRAM, and plain connections are rejected.
    const QString cidr = network.toString() + QLatin1Char('/') + QString::number(prefix);
    return QStringLiteral("# The practice's network: TLS and a SCRAM password only.\n"
                          "hostssl all %1 %2 reject\n"
                          "hostssl all all %2 scram-sha-256\n"
                          "hostnossl all all %2 reject\n")
        .arg(superuser, cidr);
}

void open_to_network(LocalCluster& cluster, const QString& listen_address,
                     const QString& allowed_network, const QString& certificate_file,
                     const QString& key_file) {
    // The order is validation, certificate files, the network file, the include line, pg_hba.conf,
    // and then one restart that applies them all.
    check_network_request(listen_address, allowed_network);
    if (certificate_file.isEmpty() != key_file.isEmpty())
        throw AdminError(QStringLiteral("Give both --certificate and --key, or neither."));
    if (!certificate_file.isEmpty()) {
        for (const auto& [source, name] :
             {std::pair{certificate_file, QStringLiteral("server.crt")},
              std::pair{key_file, QStringLiteral("server.key")}}) {
            QFile file(source);
            // Each source must be a regular file of at most 1 MiB (1 << 20 bytes) before it is
            // copied in as server.crt or server.key.
            if (!QFileInfo(source).isFile() || !file.open(QIODevice::ReadOnly) || file.size() > 1 << 20)
                throw AdminError(QStringLiteral("Cannot read %1").arg(source));
            write_private_file(cluster, cluster.cluster_dir() + QLatin1Char('/') + name, file.readAll());
        }
    } else {
        ensure_server_certificate(cluster);
    }
    const QString address = QHostAddress(listen_address).toString();
    const QString listen = address == QLatin1String("127.0.0.1")
                               ? address
                               : QStringLiteral("127.0.0.1, ") + address;
    write_private_file(cluster, cluster.cluster_dir() + QLatin1Char('/') + network_conf,
                       QStringLiteral("# Written by quillchart-db: the server opened to %1.\n"
                                      "listen_addresses = '%2'\n"
                                      "ssl = on\n"
                                      "ssl_cert_file = 'server.crt'\n"
                                      "ssl_key_file = 'server.key'\n"
                                      "ssl_min_protocol_version = 'TLSv1.2'\n"
                                      "password_encryption = 'scram-sha-256'\n")
                           .arg(allowed_network, listen)
                           .toUtf8());
    set_conf_include(cluster);
    write_private_file(cluster, cluster.cluster_dir() + QStringLiteral("/pg_hba.conf"),
                       (base_host_rules(cluster) + host_rules(cluster.superuser(), allowed_network))
                           .toUtf8());
    restart(cluster);
}

void close_to_network(LocalCluster& cluster) {
    // The network file stays in place with only a comment. The include line therefore still
    // resolves, and listen_addresses and ssl fall back to postgresql.conf's own settings.
    write_private_file(cluster, cluster.cluster_dir() + QLatin1Char('/') + network_conf,
                       "# Written by quillchart-db: 127.0.0.1 and the socket only.\n");
    set_conf_include(cluster);
    write_private_file(cluster, cluster.cluster_dir() + QStringLiteral("/pg_hba.conf"),
                       base_host_rules(cluster).toUtf8());
    restart(cluster);
}

// Encryption ---------------------------------------------------------------------------------

bool is_encrypted_backup(const QString& file) {
    QFile input(file);
    // False for an unreadable or short file, so such a file is treated as a plain dump.
    return input.open(QIODevice::ReadOnly) && input.read(backup_magic.size()) == backup_magic;
}

void encrypt_file(const QString& source, const QString& target, const QByteArray& passphrase) {
    // An empty passphrase is refused. Output goes through QSaveFile, so a failure leaves any
    // earlier target whole.
    if (passphrase.isEmpty())
        throw AdminError(QStringLiteral("The passphrase is empty."));
    QFile input(source);
    QSaveFile output(target);
    if (!input.open(QIODevice::ReadOnly) || !output.open(QIODevice::WriteOnly))
        throw AdminError(QStringLiteral("Cannot encrypt %1 into %2").arg(source, target));
    QByteArray salt(salt_size, '\0'), iv(iv_size, '\0');
    // A new random salt and IV for each file, so each backup gets its own key and an IV that is
    // not reused under it.
    RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), salt_size);
    RAND_bytes(reinterpret_cast<unsigned char*>(iv.data()), iv_size);
    const QByteArray key = derive_key(passphrase, salt, key_iterations);
    cipher_context cipher;
    EVP_EncryptInit_ex(cipher.context, EVP_aes_256_gcm(), nullptr,
                       reinterpret_cast<const unsigned char*>(key.constData()),
                       reinterpret_cast<const unsigned char*>(iv.constData()));
    QByteArray header = backup_magic + salt;
    // The count is stored big-endian: 600000 is 0x000927C0, written as the bytes 00 09 27 C0.
    for (int shift : {24, 16, 8, 0})
        header.append(char((key_iterations >> shift) & 0xFF));
    header += iv;
    output.write(header);
    // The header is authenticated with the data.
    int length = 0;
    // A null output buffer makes this call take additional authenticated data. Any change to the
    // signature, salt, count or IV then fails the tag check on decryption.
    EVP_EncryptUpdate(cipher.context, nullptr, &length,
                      reinterpret_cast<const unsigned char*>(header.constData()), int(header.size()));
    // GCM output is as long as its input, so the one 1 MiB buffer holds each block's ciphertext.
    QByteArray out_block(1 << 20, '\0');
    while (!input.atEnd()) {
        const QByteArray block = input.read(1 << 20);
        EVP_EncryptUpdate(cipher.context, reinterpret_cast<unsigned char*>(out_block.data()), &length,
                          reinterpret_cast<const unsigned char*>(block.constData()), int(block.size()));
        output.write(out_block.constData(), length);
    }
    // For GCM, the final call adds no ciphertext and completes the tag, which is then read and
    // appended as the file's last 16 bytes.
    EVP_EncryptFinal_ex(cipher.context, reinterpret_cast<unsigned char*>(out_block.data()), &length);
    output.write(out_block.constData(), length);
    QByteArray tag(tag_size, '\0');
    EVP_CIPHER_CTX_ctrl(cipher.context, EVP_CTRL_GCM_GET_TAG, tag_size, tag.data());
    output.write(tag);
    if (!output.commit())
        throw AdminError(QStringLiteral("Cannot write %1").arg(target));
    ::chmod(QFile::encodeName(target).constData(), 0600);
}

// Reverses encrypt_file. It reads the fixed header, derives the key from the stored salt and
// count, and feeds the header as authenticated data. It then decrypts everything between header
// and tag, and keeps the output only when the tag matches.
void decrypt_file(const QString& source, const QString& target, const QByteArray& passphrase) {
    QFile input(source);
    QSaveFile output(target);
    if (!input.open(QIODevice::ReadOnly) || !output.open(QIODevice::WriteOnly))
        throw AdminError(QStringLiteral("Cannot decrypt %1 into %2").arg(source, target));
    const qint64 header_size = backup_magic.size() + salt_size + 4 + iv_size;
    const QByteArray header = input.read(header_size);
    // A file too short for header and tag, or with a wrong signature, is reported as not a backup.
    if (header.size() != header_size || !header.startsWith(backup_magic) ||
        input.size() < header_size + tag_size)
        throw AdminError(QStringLiteral("%1 is not an encrypted backup.").arg(source));
    const QByteArray salt = header.mid(backup_magic.size(), salt_size);
    quint32 iterations = 0;
    for (int i = 0; i < 4; ++i)
        iterations = (iterations << 8) | quint8(header[backup_magic.size() + salt_size + i]);
    // Counts outside 1000 to 10,000,000 are refused before the costly key derivation.
    if (iterations < 1000 || iterations > 10000000)
        throw AdminError(QStringLiteral("%1 is not an encrypted backup.").arg(source));
    const QByteArray iv = header.right(iv_size);
    const QByteArray key = derive_key(passphrase, salt, iterations);
    cipher_context cipher;
    EVP_DecryptInit_ex(cipher.context, EVP_aes_256_gcm(), nullptr,
                       reinterpret_cast<const unsigned char*>(key.constData()),
                       reinterpret_cast<const unsigned char*>(iv.constData()));
    int length = 0;
    EVP_DecryptUpdate(cipher.context, nullptr, &length,
                      reinterpret_cast<const unsigned char*>(header.constData()), int(header.size()));
    // Data length is the file size less 42 header bytes and 16 tag bytes. Example: a
    // 1,000,058-byte file holds 1,000,000 bytes.
    qint64 remaining = input.size() - header_size - tag_size;
    QByteArray out_block(1 << 20, '\0');
    while (remaining > 0) {
        const QByteArray block = input.read(qMin<qint64>(remaining, 1 << 20));
        if (block.isEmpty())
            throw AdminError(QStringLiteral("Cannot read %1").arg(source));
        remaining -= block.size();
        EVP_DecryptUpdate(cipher.context, reinterpret_cast<unsigned char*>(out_block.data()), &length,
                          reinterpret_cast<const unsigned char*>(block.constData()), int(block.size()));
        // Plaintext is written before the tag is checked, but only into the QSaveFile's temporary
        // file.
        output.write(out_block.constData(), length);
    }
    QByteArray tag = input.read(tag_size);
    EVP_CIPHER_CTX_ctrl(cipher.context, EVP_CTRL_GCM_SET_TAG, tag_size, tag.data());
    // A wrong passphrase and a changed file look alike, because the tag does not match either way.
    // The temporary output is discarded and the target is left untouched.
    if (EVP_DecryptFinal_ex(cipher.context, reinterpret_cast<unsigned char*>(out_block.data()),
                            &length) != 1) {
        output.cancelWriting();
        throw AdminError(QStringLiteral("The passphrase is wrong or %1 was changed.").arg(source));
    }
    if (!output.commit())
        throw AdminError(QStringLiteral("Cannot write %1").arg(target));
    ::chmod(QFile::encodeName(target).constData(), 0600);
}

// Backup and restore -----------------------------------------------------------------------

QMap<QString, qint64> table_row_counts(PgSession& database) {
    QMap<QString, qint64> counts;
    // Lists ordinary and partitioned tables in the quillchart schema and counts each one under a
    // quoted name. A partition is itself an ordinary table, so its rows count both under it and
    // under its parent.
    const auto tables = database.query(QStringLiteral(
        "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE n.nspname = 'quillchart' AND c.relkind IN ('r', 'p') ORDER BY 1"));
    for (const QStringList& table : tables)
        counts[table[0]] = database
                               .query(QStringLiteral("SELECT count(*) FROM quillchart.%1")
                                          .arg(database.quote_identifier(table[0])))[0][0]
                               .toLongLong();
    return counts;
}

void backup_database(const LocalCluster& cluster, const QString& file,
                     const std::optional<QByteArray>& passphrase, const progress_report& progress) {
    // The dump goes into a hidden 0700 folder beside the target, so the plain dump stays private
    // and the final rename stays on one file system.
    const QString target = QFileInfo(file).absoluteFilePath();
    QTemporaryDir folder(QFileInfo(target).absolutePath() + QStringLiteral("/.qc-backup-XXXXXX"));
    if (!folder.isValid())
        throw AdminError(QStringLiteral("Cannot write into %1").arg(QFileInfo(target).absolutePath()));
    ::chmod(QFile::encodeName(folder.path()).constData(), 0700);
    const QString dump = folder.filePath(QStringLiteral("backup.dump"));
    if (progress)
        progress(QStringLiteral("dumping the database"));
    run_program(postgres_bin_dir() + QStringLiteral("/pg_dump"),
                connection_arguments(cluster) +
                    QStringList{QStringLiteral("-Fc"), QStringLiteral("-f"), dump, cluster.database()},
                QStringLiteral("pg_dump"));
    if (passphrase) {
        if (progress)
            progress(QStringLiteral("encrypting"));
        encrypt_file(dump, target, *passphrase);
    } else {
        // QFile::rename does not overwrite, so an existing target is removed first.
        QFile::remove(target);
        if (!QFile::rename(dump, target))
            throw AdminError(QStringLiteral("Cannot write %1").arg(target));
        ::chmod(QFile::encodeName(target).constData(), 0600);
    }
    if (progress)
        progress(QStringLiteral("written %1 (%2 bytes)").arg(target).arg(QFileInfo(target).size()));
}

BackupCheck verify_backup(const QString& file, const std::optional<QByteArray>& passphrase,
                          const LocalCluster* live, const progress_report& progress) {
    QTemporaryDir folder(QStringLiteral("/tmp/qc-backup-XXXXXX"));
    if (!folder.isValid())
        throw AdminError(QStringLiteral("Cannot make a private folder under /tmp."));
    ::chmod(QFile::encodeName(folder.path()).constData(), 0711);
    const QString dump = readable_dump(file, passphrase, folder);
    if (progress)
        progress(QStringLiteral("starting a throwaway server"));
    throwaway_cluster scratch;
    // The scratch server has only its default databases, so an empty quillchart is created from
    // template0 for pg_restore to fill.
    scratch.cluster().connect_superuser(QStringLiteral("postgres"))
        ->execute(QStringLiteral("CREATE DATABASE quillchart TEMPLATE template0 ENCODING 'UTF8'"));
    if (progress)
        progress(QStringLiteral("restoring into it"));
    // --no-owner and --no-privileges let the dump restore on a new server where its roles do not
    // exist. --exit-on-error makes any failure fail the check.
    run_program(postgres_bin_dir() + QStringLiteral("/pg_restore"),
                connection_arguments(scratch.cluster()) +
                    QStringList{QStringLiteral("--no-owner"), QStringLiteral("--no-privileges"),
                                QStringLiteral("--exit-on-error"), QStringLiteral("-d"),
                                QStringLiteral("quillchart"), dump},
                QStringLiteral("pg_restore"));
    if (progress)
        progress(QStringLiteral("counting rows and checking the audit chain"));
    auto restored = scratch.cluster().connect_superuser(QStringLiteral("quillchart"));
    BackupCheck check;
    check.row_counts = table_row_counts(*restored);
    const AuditChainReport chain = verify_audit_chain(*restored);
    check.audit_chain = chain.text;
    check.audit_chain_whole = chain.whole;
    if (live) {
        auto database = live->connect_superuser(live->database());
        const QMap<QString, qint64> live_counts = table_row_counts(*database);
        for (auto it = live_counts.cbegin(); it != live_counts.cend(); ++it)
            if (!check.row_counts.contains(it.key()))
                check.differences << QStringLiteral("%1: missing from the backup").arg(it.key());
            else if (check.row_counts.value(it.key()) != it.value())
                check.differences << QStringLiteral("%1: %2 rows in the backup, %3 now")
                                         .arg(it.key())
                                         .arg(check.row_counts.value(it.key()))
                                         .arg(it.value());
    }
    return check;
}

// Restores into <name>_restoring in one transaction and checks that copy's audit chain. It then
// renames the live database to <name>_before_restore_<UTC yyyyMMddHHmmss>, moves the staging copy
// into its place, and returns the former name. A broken chain throws before any rename, leaving
// both databases in place.
QString restore_database(const LocalCluster& cluster, const QString& file,
                         const std::optional<QByteArray>& passphrase,
                         const progress_report& progress) {
    QTemporaryDir folder(QStringLiteral("/tmp/qc-backup-XXXXXX"));
    if (!folder.isValid())
        throw AdminError(QStringLiteral("Cannot make a private folder under /tmp."));
    const QString dump = readable_dump(file, passphrase, folder);
    const QString name = cluster.database();
    const QString staging = name + QStringLiteral("_restoring");
    auto server = cluster.connect_superuser(QStringLiteral("postgres"));
    // A staging database left by an earlier restore is dropped first.
    server->execute(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(server->quote_identifier(staging)));
    server->execute(QStringLiteral("CREATE DATABASE %1 OWNER quillchart_owner ENCODING 'UTF8' "
                                   "TEMPLATE template0")
                        .arg(server->quote_identifier(staging)));
    if (progress)
        progress(QStringLiteral("restoring into %1").arg(staging));
    run_program(postgres_bin_dir() + QStringLiteral("/pg_restore"),
                connection_arguments(cluster) +
                    QStringList{QStringLiteral("--single-transaction"),
                                QStringLiteral("--exit-on-error"), QStringLiteral("-d"), staging, dump},
                QStringLiteral("pg_restore"));
    {
        // What the dump does not carry: the database's own rights and settings.
        auto restored = cluster.connect_superuser(staging);
        // Removes the public schema that template0 brings, leaving the schemas the dump restored.
        restored->execute(QStringLiteral("DROP SCHEMA IF EXISTS public"));
        const QString quoted = restored->quote_identifier(staging);
        restored->execute(QStringLiteral("REVOKE ALL ON DATABASE %1 FROM PUBLIC; "
                                         "GRANT CONNECT ON DATABASE %1 TO quillchart_sysadmin, "
                                         "quillchart_medical, quillchart_office")
                              .arg(quoted));
        restored->execute(QStringLiteral("ALTER DATABASE %1 SET search_path = quillchart").arg(quoted));
        const AuditChainReport chain = verify_audit_chain(*restored);
        if (progress)
            progress(chain.text);
        if (!chain.whole)
            throw AdminError(QStringLiteral("The backup's audit log is broken; the database was "
                                            "left as it was (the restored copy is %1).\n%2")
                                 .arg(staging, chain.text));
    }
    const QString former = name + QStringLiteral("_before_restore_") +
                           QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
    // A database cannot be renamed while other sessions use it, so every other session on the live
    // database is ended first.
    server->query(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                 "WHERE datname = $1 AND pid <> pg_backend_pid()"),
                  {name});
    server->execute(QStringLiteral("ALTER DATABASE %1 RENAME TO %2")
                        .arg(server->quote_identifier(name), server->quote_identifier(former)));
    server->execute(QStringLiteral("ALTER DATABASE %1 RENAME TO %2")
                        .arg(server->quote_identifier(staging), server->quote_identifier(name)));
    // The former database is kept for the administrator, not for the programs.
    server->execute(QStringLiteral("REVOKE CONNECT ON DATABASE %1 FROM PUBLIC, quillchart_sysadmin, "
                                   "quillchart_medical, quillchart_office")
                        .arg(server->quote_identifier(former)));
    if (progress)
        progress(QStringLiteral("restored; the former database is kept as %1").arg(former));
    return former;
}

} // namespace quillchart::server
