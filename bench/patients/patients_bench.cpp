// Patient lookups on 100,000 generated patients (with their insurance and visits), through
// the gateway as a doctor who sees about half of them: the patient list by a last-name prefix
// and by date of birth, load by name, loading a patient with the whole summary, and an
// advanced search with three criteria. Each figure is the median latency of one operation
// and its ratio to one raw libpq round trip ("SELECT 1", prepared) measured in the same run.
//
// Run (the program starts a throwaway server of its own, fills it, and removes it at the end):
//   cmake --build build --target bench_patients && build/bench/patients/bench_patients
// Filling the server takes about a minute.
#include "common/datamodule_unit.h"
#include "patients/patient_lists_unit.h"
#include "patients/patient_search_unit.h"
#include "patients/patient_unit.h"
#include "server/local_cluster.h"
#include "server/pg_session.h"
#include "testing/bench_libpq.h"
#include "testing/bench_server.h"
#include "testing/bench_timing.h"
#include "testing/test_environment.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <libpq-fe.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quillchart;
using quillchart::testing::superuser;
using quillchart::testing::test_environment;
using quillchart::testing::measure;

constexpr int patient_count = 100000;

// 100,000 patients of the two test doctors (some shared, some open), 70 % insured, three
// appointments each (two closed visits, one to come for some), obstetrical rows for some
// women; and one patient with a name of its own for the lookup by name.
const char* const fill_sql = R"sql(
SET search_path = quillchart;
INSERT INTO table_ins_companies (_name)
    SELECT 'Bench Insurance ' || i FROM generate_series(1, 20) i ON CONFLICT DO NOTHING;
INSERT INTO table_pharmacies (_name)
    SELECT 'Bench Pharmacy ' || i FROM generate_series(1, 30) i ON CONFLICT DO NOTHING;
WITH doctors AS (
    SELECT (SELECT user_id FROM table_users WHERE login_name = '%1') AS first_doctor,
           (SELECT user_id FROM table_users WHERE login_name = '%2') AS second_doctor
), names AS (
    SELECT ARRAY['Smith','Johnson','Williams','Brown','Jones','Garcia','Miller','Davis',
        'Rodriguez','Martinez','Hernandez','Lopez','Gonzalez','Wilson','Anderson','Thomas',
        'Taylor','Moore','Jackson','Martin','Lee','Perez','Thompson','White','Harris','Sanchez',
        'Clark','Ramirez','Lewis','Robinson','Walker','Young','Allen','King','Wright','Scott',
        'Torres','Nguyen','Hill','Flores','Green','Adams','Nelson','Baker','Hall','Rivera',
        'Campbell','Mitchell','Carter','Roberts','Gomez','Phillips','Evans','Turner','Diaz',
        'Parker','Cruz','Edwards','Collins','Reyes','Stewart','Morris','Morales','Murphy','Cook',
        'Rogers','Gutierrez','Ortiz','Morgan','Cooper','Peterson','Bailey','Reed','Kelly',
        'Howard','Ramos','Kim','Cox','Ward','Richardson','Watson','Brooks','Chavez','Wood',
        'James','Bennett','Gray','Mendoza','Ruiz','Hughes','Price','Alvarez','Castillo',
        'Sanders','Patel','Myers','Long','Ross','Foster','Jimenez','Powell','Jenkins','Perry',
        'Russell','Sullivan','Bell','Coleman','Butler','Henderson','Barnes','Gonzales','Fisher',
        'Vasquez','Simmons','Romero','Jordan','Patterson','Alexander','Hamilton','Graham',
        'Reynolds','Griffin','Wallace','Moreno','West','Cole','Hayes','Bryant','Herrera',
        'Gibson','Ellis','Tran','Medina','Aguilar','Stevens','Murray','Ford','Castro','Marshall',
        'Owens','Harrison','Fernandez','McDonald','Woods','Washington','Kennedy','Wells',
        'Vargas','Henry','Chen','Freeman','Webb','Tucker','Guzman','Burns','Crawford','Olson',
        'Simpson','Porter','Hunter','Gordon','Mendez','Silva','Shaw','Snyder','Mason','Dixon',
        'Muñoz','Hunt','Hicks','Holmes','Palmer','Wagner','Black','Robertson','Boyd','Rose',
        'Stone','Salazar','Fox','Warren','Mills','Meyer','Rice','Schmidt','Garza','Daniels',
        'Ferguson','Nichols','Stephens','Soto','Weaver','Ryan','Gardner','Payne','Grant','Dunn',
        'Côté','Tremblay','Gagnon','Roy','Bouchard','Gauthier','Morin','Lavoie','Fortin',
        'Gagné','Ouellet','Pelletier','Bélanger','Lévesque','Bergeron','Leblanc','Paquette',
        'Girard','Simard','Boucher','Caron','Beaulieu','Cloutier','Dubé','Poirier','Fournier',
        'Lapointe','Leclerc','Lefebvre','Poulin','Thibault','St-Pierre','Nadeau','Martel',
        'Gilbert','Hébert','Mercier','Bédard','Grenier','Lemieux','O''Brien','D''Amico'] AS last,
        ARRAY['Mary','Patricia','Jennifer','Linda','Elizabeth','Barbara','Susan','Jessica','Sarah',
        'Karen','Lisa','Nancy','Betty','Sandra','Margaret','Ashley','Kimberly','Emily','Donna',
        'Michelle','Carol','Amanda','Melissa','Deborah','Stephanie','Rebecca','Sharon','Laura',
        'Cynthia','Amy','James','Robert','John','Michael','David','William','Richard','Joseph',
        'Thomas','Christopher','Charles','Daniel','Matthew','Anthony','Mark','Donald','Steven',
        'Andrew','Paul','Joshua','Kenneth','Kevin','Brian','Timothy','Ronald','George','Jason',
        'Edward','Jeffrey','Ryan'] AS first,
        ARRAY['Springfield','Shelbyville','Capital City','Ogdenville','North Haverbrook',
              'Brockway','Montréal','Québec','Laval','Gatineau'] AS cities,
        ARRAY['Penicillin','Sulfa drugs','Latex','Peanuts','No known drug allergies','Codeine',
              'Shellfish','Aspirin','Iodine contrast','Bee stings'] AS allergies,
        ARRAY['Hypertension','Type 2 diabetes','Asthma','Hypothyroidism','Appendectomy',
              'Migraine','Hyperlipidemia','Depression','Osteoarthritis','GERD','COPD',
              'Atrial fibrillation'] AS histories
)
INSERT INTO table_patients (file_id, last_name, first_name, dob, sex, marital_status,
    owner_user_id, open_file, addr_number_street, addr_city, addr_state_province,
    addr_postal_code, allergies, past_medical_history, family_history, substance_used, notes,
    medicines, risk_factors, home_phone, work_phone, pharmacy_id, ethnicity_code, p_height)
SELECT 'B' || lpad(i::text, 7, '0'),
       n.last[1 + (i * 7919) % array_length(n.last, 1)],
       n.first[1 + (i::bigint * 104729 / 7) % array_length(n.first, 1)],
       date '1925-01-01' + ((i::bigint * 2654435) % 34000)::integer,
       CASE WHEN i % 2 = 0 THEN 1 ELSE 0 END, i % 6,
       CASE WHEN i % 2 = 0 THEN d.first_doctor ELSE d.second_doctor END,
       CASE WHEN i % 33 = 0 THEN 1 ELSE 0 END,
       (i % 997)::text || ' Main Street',
       n.cities[1 + (i * 31) % array_length(n.cities, 1)], 'IL',
       lpad(((i * 37) % 99999)::text, 5, '0'),
       n.allergies[1 + (i * 3) % array_length(n.allergies, 1)],
       n.histories[1 + (i * 11) % array_length(n.histories, 1)] || E'\n' ||
           n.histories[1 + (i * 13) % array_length(n.histories, 1)],
       'Father: ' || n.histories[1 + (i * 17) % array_length(n.histories, 1)],
       CASE WHEN i % 4 = 0 THEN 'Smoker' ELSE 'Non-smoker' END,
       'Patient note ' || i, 'Medication ' || (i % 300), 'Risk ' || (i % 50),
       '(555)' || lpad((i % 1000)::text, 3, '0') || '-' || lpad((i % 10000)::text, 4, '0'),
       NULL, 1 + i % 30, i % 10, (150 + i % 50)::text || ' cm'
FROM generate_series(1, %3) AS i, names n, doctors d;

INSERT INTO table_patients (file_id, last_name, first_name, dob, sex, owner_user_id)
SELECT 'BUNIQUE1', 'Quillbench', 'Unique', date '1970-07-07', 1, user_id
FROM table_users WHERE login_name = '%1';

INSERT INTO table_patient_sharing (patient_id, doctor_id)
SELECT p.patient_id, (SELECT user_id FROM table_users WHERE login_name = '%1')
FROM table_patients p WHERE p.file_id LIKE 'B%%' AND p.patient_id % 20 = 1
  AND p.owner_user_id <> (SELECT user_id FROM table_users WHERE login_name = '%1')
ON CONFLICT DO NOTHING;

INSERT INTO table_patient_insurance (patient_id, insurance_company_id, insurance_number,
    exp_date, co_pay, percent, default_comp, insured_name)
SELECT p.patient_id, c._id, 'BN-' || p.patient_id, '12/29', '20', '80', 1,
       p.last_name || ', ' || p.first_name
FROM table_patients p
JOIN table_ins_companies c ON c._name = 'Bench Insurance ' || (1 + p.patient_id % 20)
WHERE p.file_id LIKE 'B%%' AND p.patient_id % 10 < 7;

INSERT INTO table_patient_obstetrical (patient_id, g, p, a, note)
SELECT p.patient_id, (p.patient_id % 5)::smallint, (p.patient_id % 3)::smallint,
       (p.patient_id % 2)::smallint, 'Bench note'
FROM table_patients p WHERE p.file_id LIKE 'B%%' AND p.sex = 1 AND p.patient_id % 4 = 0;

INSERT INTO table_appointments (patient_id, doctor_id, a_date, a_time, status, comments)
SELECT p.patient_id, p.owner_user_id,
       CASE WHEN v = 3 THEN current_date + p.patient_id % 60
            ELSE current_date - 1 - p.patient_id % 750 - (v - 1) * 750 END, -- visits 1 and 2 never share a day
       time '08:00' + (p.patient_id % 20) * interval '20 minutes',
       CASE WHEN v = 3 THEN 1 ELSE 5 END, 'Visit'
FROM table_patients p, generate_series(1, 3) v
WHERE p.file_id LIKE 'B%%' AND (v < 3 OR p.patient_id % 10 = 0);

ANALYZE;
)sql";

struct fixture {
    fixture() {
        const auto& environment = test_environment();
        QElapsedTimer filling;
        filling.start();
        // The first arg call fills %1 and %2 with the two doctors' logins. The second fills the
        // lowest number still left, %3, with the patient count. Even i goes to %1 (the login the
        // gateway uses below), so that doctor owns about 50,000 patients. The script also gives
        // that doctor the other doctor's patients with patient_id % 20 = 1 through the sharing
        // rows.
        superuser()->execute(QString::fromUtf8(fill_sql)
                                 .arg(environment.medical.login, environment.medical2.login)
                                 .arg(patient_count));
        // filling.elapsed() is in milliseconds, so 61,500 prints as "61.5 s". It goes to standard
        // error, apart from the benchmark report on standard output.
        std::fprintf(stderr, "filled %d patients in %.1f s\n", patient_count,
                     double(filling.elapsed()) / 1000.0);
        // The gateway logs in as the first doctor, the same login %1 stood for in the fill script,
        // so every timed lookup sees that doctor's own and shared patients.
        gateway.alias = environment.dsn;
        gateway.set_login(environment.medical.login, environment.medical.password);
        gateway.open();
        // Runs once per session here in the constructor, so none of the timed operations pays for
        // it.
        gateway.execute(sp_general_set_sql_format_call());
        // patient_id % 40 = 0 implies % 4 = 0 and % 10 = 0. With sex = 1 the fill script therefore
        // gave this patient obstetrical rows (% 4 = 0), insurance (% 10 < 7) and a third, upcoming
        // appointment (% 10 = 0). The summary timed below thus has rows in each of these parts.
        // Owner and sex agree because both follow from an even i.
        detail_patient =
            superuser()
                ->query(QStringLiteral(
                            "SELECT p.patient_id FROM quillchart.table_patients p "
                            "JOIN quillchart.table_users u ON u.user_id = p.owner_user_id "
                            "WHERE u.login_name = $1 AND p.sex = 1 AND p.patient_id % 40 = 0 "
                            "AND p.file_id LIKE 'B%' LIMIT 1"),
                        {environment.medical.login})[0][0]
                .toInt();
    }

    // The path under test; each benchmark's figure is compared with raw's round trip.
    gateway_connection gateway;
    // Direct libpq connection with the same doctor's credentials, the baseline every ratio is
    // taken against. Members are built before the constructor body, so it exists before the fill
    // runs.
    testing::libpq_connection raw{test_environment().medical};
    // Stays 0 until the constructor's query sets it; load_detail_with_summary reads it.
    int detail_patient = 0;
};

// Benchmark lambdas capture nothing and reach the shared state through this pointer. It is handed
// to run_benchmarks_on_server in main and must point to a fixture before any benchmark body runs.
fixture* bench_fixture = nullptr;

// Reports the gateway's reason and returns -1, the same negative value raw_round_trip returns on
// failure, in place of a row count.
int fail(const QString& reason) {
    std::fprintf(stderr, "%s\n", qPrintable(reason));
    return -1;
}

// Prepared "SELECT 1" over libpq: the unit every other median is divided by. The lambda returns 1
// or -1 because the raw connection gives no reason text.
void raw_round_trip(benchmark::State& state) {
    measure(state, "raw round trip", [] { return bench_fixture->raw.round_trip() ? 1 : -1; });
}

// The same trivial statement through the gateway: what any one call costs at least.
void gateway_round_trip(benchmark::State& state) {
    measure(state, "gateway round trip", [] {
        QDateTime now;
        QString reason;
        // The time that server_time writes into now is discarded; only the round trip matters.
        return bench_fixture->gateway.server_time(now, reason) ? 1 : fail(reason);
    });
}

void patient_list_by_last_name_prefix(benchmark::State& state) {
    // Among the generated last names only 'Smith' starts with "Smi", so the list holds that
    // surname's share of the patients this doctor can see. The label text is repeated in
    // print_medians.
    measure(state, "patient list by last-name prefix \"Smi\"", [] {
        result_set list;
        QString reason;
        if (!show_patient_list(bench_fixture->gateway, int(patient_list_mode::by_last_name),
                               QStringLiteral("Smi"), {}, {}, list, reason))
            return fail(reason);
        // Returning the row count lets the run show the size of each result, not just that the
        // call succeeded.
        return list.row_count();
    });
}

void patient_list_by_dob(benchmark::State& state) {
    measure(state, "patient list by date of birth", [] {
        result_set list;
        QString reason;
        // 1970-07-07 is the unique patient's date of birth, which guarantees at least one visible
        // match. Generated births spread over 34,000 days from 1925-01-01 and may add more.
        if (!show_patient_list(bench_fixture->gateway, int(patient_list_mode::by_dob), {},
                               QDate(1970, 7, 7), {}, list, reason))
            return fail(reason);
        return list.row_count();
    });
}

void load_by_name(benchmark::State& state) {
    measure(state, "load_by_name, last and first name", [] {
        Tpatient patient;
        QString reason;
        // The fill script stored this patient as 'Quillbench', 'Unique'. The case given here
        // differs in both names, so the lookup is timed with mixed-case input.
        if (!patient.load_by_name(bench_fixture->gateway, reason, QStringLiteral("quillbench"),
                                  QStringLiteral("UNIQUE")))
            return fail(reason);
        return 1;
    });
}

void load_detail_with_summary(benchmark::State& state) {
    measure(state, "load detail with summary", [] {
        Tpatient patient;
        result_set insurance, obstetrical, detail, appointments, sharing;
        patient_summary summary;
        QString reason;
        // The three calls are chained with ||, so evaluation stops at the first failure and reason
        // holds that call's message. Sharing is read before build_summary because the summary
        // takes it as input. appointments goes in empty. The target printed for this label is "<=
        // 3 round trips".
        if (!patient.load_detail_to_datasets(bench_fixture->gateway, bench_fixture->detail_patient,
                                             insurance, obstetrical, detail, reason) ||
            !read_sharing_list(bench_fixture->gateway, bench_fixture->detail_patient, sharing,
                               reason) ||
            !patient.build_summary(bench_fixture->gateway, detail, obstetrical, reason, summary,
                                   insurance, appointments, sharing))
            return fail(reason);
        // The number of summary entries stands in for a row count.
        return int(summary.all.size());
    });
}

void advanced_search_three_criteria(benchmark::State& state) {
    measure(state, "advanced search: DOB between, sex, city", [] {
        // Three criteria at once: DOB between, sex and city. The city 'Springfield' is one of the
        // ten the fill script rotates through.
        TPatient_Serach search;
        search.by_dob = true;
        search.dob_mode = date_rule::between;
        search.dob_from = QDate(1960, 1, 1);
        search.dob_to = QDate(1969, 12, 31);
        search.sex = 2;
        search.sex_text = QStringLiteral("F");
        search.city = QStringLiteral("Springfield");
        result_set result;
        QString reason;
        if (!search.run_demographic_search(bench_fixture->gateway, {}, result, {}, reason))
            return fail(reason);
        return result.row_count();
    });
}

} // namespace

// Each benchmark gets the same repetition setting, so the medians printed after the run compare
// like with like. Registration order is run order, so the baselines come first.
BENCHMARK(raw_round_trip)->Apply(quillchart::testing::three_repetitions);
BENCHMARK(gateway_round_trip)->Apply(quillchart::testing::three_repetitions);
BENCHMARK(patient_list_by_last_name_prefix)->Apply(quillchart::testing::three_repetitions);
BENCHMARK(patient_list_by_dob)->Apply(quillchart::testing::three_repetitions);
BENCHMARK(load_by_name)->Apply(quillchart::testing::three_repetitions);
BENCHMARK(load_detail_with_summary)->Apply(quillchart::testing::three_repetitions);
BENCHMARK(advanced_search_three_criteria)->Apply(quillchart::testing::three_repetitions);

int main(int argc, char** argv) {
    // A nonzero status from the run is returned at once, and no medians are printed for a failed
    // run.
    if (const int status = quillchart::testing::run_benchmarks_on_server(argc, argv, bench_fixture))
        return status;

    // The first string of each pair repeats, character for character, a label given to measure
    // above. The second is the target printed beside it, with "-" where none is set.
    quillchart::testing::print_medians(
        {
            {"raw round trip", "-"},
            {"gateway round trip", "-"},
            {"patient list by last-name prefix \"Smi\"", "< 20 ms"},
            {"patient list by date of birth", "-"},
            {"load_by_name, last and first name", "< 20 ms"},
            {"load detail with summary", "<= 3 round trips"},
            {"advanced search: DOB between, sex, city", "< 100 ms"},
        },
        42, 17, true);
    return 0;
}
