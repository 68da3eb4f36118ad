/*
 * Builds a synthetic EZClaim database for testing: it creates the physician, patient, claim and
 * billing-item tables with their indexes, then fills them with generated rows. The generator is
 * seeded from the options, so a given seed always yields the same rows, and all inserts run in one
 * transaction that is rolled back if any statement throws. make_ezclaim_fixture_file ties the two
 * steps together on a new file and turns an exception into a reason string.
 */
#include "claimbridge/ezclaim_fixture_unit.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

namespace quillchart {

// Creates the four tables and four indexes in list order. Each index names a table created earlier
// in the list, so the order matters.
void create_ezclaim_tables(ezclaim_connection& database) {
    const QStringList statements = {
        QStringLiteral("create table \"Physician Library Table\" ("
                       "PhyRecID integer primary key autoincrement, PhyName text)"),
        QStringLiteral("create table \"Patient Table\" ("
                       "PatientID integer primary key autoincrement, PatientLastName text, "
                       "PatientFirstName text, PatientMI text, PatientBirthDate date, "
                       "PatientSex integer, PatientMarriedStatus integer, "
                       "PatientStreetAddress text, PatientCity text, PatientState text, "
                       "PatientZipCode text, PatientPhoneNo text, InsuredPlanName text, "
                       "InsuredIDNo text, InsuredName text, PatientRel integer, "
                       "InsCardEffective date, InsCardTerminate date, CoPayAmount currency, "
                       "CoPayPercent double, DefaultPlace text, DefaultType text, "
                       "DefaultModifier text, DefaultCharge currency, DefaultEPSDT text, "
                       "DefaultEMG text, DefaultCOB text)"),
        QStringLiteral("create table \"Claim Form Table\" ("
                       "ClaimID integer primary key autoincrement, PatientID integer, "
                       "dtmFirstClaimDate date, Diagnosis1 text, Diagnosis2 text, "
                       "Diagnosis3 text, Diagnosis4 text, RenderingPhyFID integer, "
                       "MultiplyUnits integer, SuppressAmtPaid integer, ChargesLocked integer, "
                       "bShowInsPaymentsOnly integer, TotalLastPageOnly integer, "
                       "bReadyForExport integer)"),
        QStringLiteral("create table \"Billing Item Table\" ("
                       "BillingItemID integer primary key autoincrement, ClaimID integer, "
                       "PatientID integer, FromDate date, ToDate date, Place text, Type text, "
                       "Modifier text, Diagnosis text, Charges currency, EPSDT text, EMG text, "
                       "COB text, CPT text)"),
        QStringLiteral("create index patient_name on \"Patient Table\" "
                       "(PatientLastName, PatientFirstName, PatientMI)"),
        QStringLiteral("create index claim_patient on \"Claim Form Table\" (PatientID)"),
        QStringLiteral("create index item_claim on \"Billing Item Table\" (ClaimID, PatientID)"),
        QStringLiteral("create index item_patient on \"Billing Item Table\" (PatientID, FromDate)"),
    };
    // Any failure is left to execute to report; callers treat a thrown std::exception as a failed
    // fixture.
    for (const QString& statement : statements)
        database.execute(statement);
}

namespace {

// Names include accents, apostrophes, hyphens and spaces, so the fixture exercises quoting and
// UTF-8 handling.
const char* const last_names[] = {"Smith",        "Johnson", "García",   "O'Neil", "Smith-Jones",
                                  "De La Cruz",   "Nguyen",  "Müller",   "Brown",  "Lee",
                                  "van der Berg", "Okafor",  "Kowalski", "Dubois", "Rossi",
                                  "Jensen",       "Álvarez", "Martin",   "Moore",  "Taylor",
                                  "Wilson",       "Clark",   "Lewis",    "Walker"};
const char* const first_names[] = {"Ann",  "José",       "Mary", "John", "Zoë",    "Ali",   "Mei",
                                   "Lars", "Anne-Marie", "Paul", "Sara", "Luis",   "Chloé", "Omar",
                                   "Ivy",  "Noah",       "Emma", "Liam", "Olivia", "Mateo"};
const char* const cities[] = {"Springfield", "Riverside", "Fairview", "Salem", "Madison"};
const char* const states[] = {"IL", "CA", "OR", "MA", "WI"};
// One plan in five is empty, so about a fifth of the patients are uninsured and get no insured ID
// or name.
const char* const plans[] = {"Blue Shield", "Medicare", "Aetna", "Cigna", ""};
const char* const icd[] = {"J06.9", "I10", "E11.9", "V70.0", "M54.5", "R05"};
const char* const cpt[] = {"99213", "99214", "99203", "93000", "36415"};

} // namespace

// Inserts three physicians, then `options.patients` patients, each with
// `options.claims_per_patient` claims, and one or two billing items per claim.
void fill_ezclaim_fixture(ezclaim_connection& database, const ezclaim_fixture_options& options) {
    // A fixed seed makes every random draw below repeatable, so the same options always give the
    // same rows.
    QRandomGenerator random(options.seed);
    // Draws a uniform index over the whole array and decodes the entry as UTF-8, which keeps
    // accented names intact.
    const auto pick = [&random](const auto& list) {
        return QString::fromUtf8(list[random.bounded(int(std::size(list)))]);
    };
    // One transaction covers every insert, so a failure part way leaves no partial fixture behind.
    database.begin();
    try {
        for (const char* name : {"Dr. Smith", "Dr. Jones", "Dr. Patel"})
            database.execute(QStringLiteral("insert into \"Physician Library Table\" (PhyName) "
                                            "values (?)"),
                             {sql_value::text(QString::fromUtf8(name))});
        const QString patient_sql = QStringLiteral(
            "insert into \"Patient Table\" (PatientLastName, PatientFirstName, PatientMI, "
            "PatientBirthDate, PatientSex, PatientMarriedStatus, PatientStreetAddress, "
            "PatientCity, PatientState, PatientZipCode, PatientPhoneNo, InsuredPlanName, "
            "InsuredIDNo, InsuredName, PatientRel, InsCardEffective, CoPayAmount, CoPayPercent, "
            "DefaultPlace, DefaultType, DefaultModifier, DefaultCharge, DefaultEPSDT, "
            "DefaultEMG, DefaultCOB) "
            "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // The last six flag columns are fixed literals. Only bReadyForExport is set to 1, and
        // Diagnosis3 and Diagnosis4 are left unset.
        const QString claim_sql = QStringLiteral(
            "insert into \"Claim Form Table\" (PatientID, dtmFirstClaimDate, Diagnosis1, "
            "Diagnosis2, RenderingPhyFID, MultiplyUnits, SuppressAmtPaid, ChargesLocked, "
            "bShowInsPaymentsOnly, TotalLastPageOnly, bReadyForExport) "
            "values (?, ?, ?, ?, ?, 0, 0, 0, 0, 0, 1)");
        // Place and Type are fixed at '11' and '1' in the SQL, so only the remaining seven values
        // are bound.
        const QString item_sql = QStringLiteral(
            "insert into \"Billing Item Table\" (ClaimID, PatientID, FromDate, ToDate, Place, "
            "Type, Diagnosis, Charges, CPT) values (?, ?, ?, ?, '11', '1', ?, ?, ?)");
        for (int n = 0; n < options.patients; ++n) {
            const QString last = pick(last_names);
            const QString first = pick(first_names);
            // Roughly one patient in three gets a middle initial, a single letter from A to Z.
            const QString middle =
                random.bounded(3) == 0 ? QString(QChar(u'A' + random.bounded(26))) : QString();
            // Adds 0 to 29999 days to the start of 1930, so birth dates run into early 2012.
            const QDate born = QDate(1930, 1, 1).addDays(random.bounded(30000));
            const QString plan = pick(plans);
            // The seven-digit number is zero-padded after "555". For example, a draw of 42 gives
            // "5550000042".
            const QString phone =
                QStringLiteral("555%1").arg(random.bounded(10000000), 7, 10, QLatin1Char('0'));
            database.execute(
                patient_sql,
                {sql_value::text(last),
                 sql_value::text(first),
                 sql_value::text(middle),
                 sql_value::date(born),
                 sql_value::integer(1 + random.bounded(2)),
                 sql_value::integer(1 + random.bounded(3)),
                 sql_value::text(QStringLiteral("%1 Main St").arg(1 + random.bounded(999))),
                 sql_value::text(pick(cities)),
                 sql_value::text(pick(states)),
                 sql_value::text(QStringLiteral("%1").arg(10000 + random.bounded(89999))),
                 sql_value::text(phone),
                 sql_value::text(plan),
                 sql_value::text(plan.isEmpty()
                                     ? QString()
                                     : QStringLiteral("ID%1").arg(random.bounded(999999))),
                 sql_value::text(plan.isEmpty() ? QString() : first + QLatin1Char(' ') + last),
                 sql_value::integer(1),
                 sql_value::date(QDate(2027, 1 + random.bounded(12), 1)),
                 sql_value::text(QStringLiteral("20.00")),
                 sql_value::text(QStringLiteral("20")),
                 sql_value::text(QStringLiteral("11")),
                 sql_value::text(QStringLiteral("1")),
                 sql_value::text(QString()),
                 sql_value::text(QStringLiteral("75.00")),
                 sql_value::text(QString()),
                 sql_value::text(QString()),
                 sql_value::text(QString())});
            // The new patient's id is read straight after its insert, so no other insert may
            // happen in between.
            const int patient_id = database.last_identity();
            for (int c = 0; c < options.claims_per_patient; ++c) {
                // Claim days fall within 600 days of the start of 2025. Every item of the claim
                // uses this day as both its from and to date.
                const QDate day = QDate(2025, 1, 1).addDays(random.bounded(600));
                database.execute(claim_sql, {sql_value::integer(patient_id), sql_value::date(day),
                                             sql_value::text(pick(icd)), sql_value::text(QString()),
                                             sql_value::integer(1 + random.bounded(3))});
                const int claim_id = database.last_identity();
                // Each claim gets one or two items, all charged 75.00 with diagnosis "1".
                const int items = 1 + random.bounded(2);
                for (int i = 0; i < items; ++i)
                    database.execute(item_sql,
                                     {sql_value::integer(claim_id), sql_value::integer(patient_id),
                                      sql_value::date(day), sql_value::date(day),
                                      sql_value::text(QStringLiteral("1")),
                                      sql_value::text(QStringLiteral("75.00")),
                                      sql_value::text(pick(cpt))});
            }
        }
        database.commit();
    } catch (...) {
        // Undoes the partial fill, then rethrows so the caller still sees the error.
        database.rollback();
        throw;
    }
}

// Returns false with `reason` set when the file cannot be opened or filled, and true once it is
// built.
bool make_ezclaim_fixture_file(const QString& path, const ezclaim_fixture_options& options,
                               const QString& odbc_ini, QString& reason) {
    // Any old file at the path is deleted first, so the tables are created fresh and the
    // autoincrement ids start over.
    QFile::remove(path);
    ezclaim_connection database(QStringLiteral("quill_ezclaim_fixture"),
                                QStringLiteral("EZClaim fixture"), odbc_ini);
    // On failure `reason` comes from open itself, and nothing more is done.
    if (!database.open(path, reason, true))
        return false;
    try {
        create_ezclaim_tables(database);
        fill_ezclaim_fixture(database, options);
    } catch (const std::exception& error) {
        reason = QStringLiteral("Unable to make the EZClaim file.\r\nReason: ") +
                 QString::fromUtf8(error.what());
        QString ignored;
        // The data source is removed on both the failure and the success path, and any message
        // from that removal is discarded.
        database.remove_data_source(ignored);
        return false;
    }
    QString ignored;
    database.remove_data_source(ignored);
    return true;
}

} // namespace quillchart
