#pragma once

#include "server/local_cluster.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <functional>
#include <optional>

namespace quillchart::server {

// Opening the server to a practice's network --------------------------------------------

// Makes the server's TLS certificate and key (cluster/server.crt, server.key) unless they
// exist: a self-signed certificate for the computer's name, valid ten years.
void ensure_server_certificate(const LocalCluster& cluster);

// Checks a listen address (an IP address, not a name) and a network ("192.168.1.0/24");
// throws AdminError with the reason. A network of everyone (/0) is refused.
void check_network_request(const QString& listen_address, const QString& allowed_network);

// The server listens on 127.0.0.1 and the given address; computers of the given network
// reach it over TLS with a SCRAM password only, never as the bootstrap superuser. A
// certificate and key of the practice's own replace the one made here. Restarts the server.
void open_to_network(LocalCluster& cluster, const QString& listen_address,
                     const QString& allowed_network, const QString& certificate_file = {},
                     const QString& key_file = {});
// Back to 127.0.0.1 and the socket only. Restarts the server.
void close_to_network(LocalCluster& cluster);
// The host rules for a network, as written to pg_hba.conf.
QString host_rules(const QString& superuser, const QString& allowed_network);

// Backups ----------------------------------------------------------------------------------

using progress_report = std::function<void(const QString& step)>;

// pg_dump's custom format of the database, encrypted with the passphrase when there is one
// (AES-256-GCM, key from PBKDF2-HMAC-SHA-256). Written next to the file and renamed into
// place, readable by its owner only.
void backup_database(const LocalCluster& cluster, const QString& file,
                     const std::optional<QByteArray>& passphrase, const progress_report& progress);

struct BackupCheck {
    QMap<QString, qint64> row_counts; // table -> rows, of the restored copy
    QString audit_chain;              // verify_audit_chain's line for the restored copy
    bool audit_chain_whole = false;
    QStringList differences;          // against the live database, when compared
};

// Restores a backup into a throwaway server of its own and reads it back: the row count of
// every table and the audit chain; with a live cluster, the counts are compared with it.
BackupCheck verify_backup(const QString& file, const std::optional<QByteArray>& passphrase,
                          const LocalCluster* live, const progress_report& progress);

// Replaces the database with the backup's: restored into a new database, checked, then
// swapped in by name; the former database is kept as "<name>_before_restore_<time>".
// Returns the former database's new name.
QString restore_database(const LocalCluster& cluster, const QString& file,
                         const std::optional<QByteArray>& passphrase,
                         const progress_report& progress);

// The encryption of backup files, file to file.
bool is_encrypted_backup(const QString& file);
void encrypt_file(const QString& source, const QString& target, const QByteArray& passphrase);
void decrypt_file(const QString& source, const QString& target, const QByteArray& passphrase);

// Exact row counts of every table of the system's schema.
QMap<QString, qint64> table_row_counts(PgSession& database);

} // namespace quillchart::server
