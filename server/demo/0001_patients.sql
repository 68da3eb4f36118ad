-- Demo patients: a few hundred, varied, shared among the two demo doctors, some with open
-- files, insurance, past visits and coming appointments. Runs as quillchart_owner after the
-- demo users exist; users are found by login name.

INSERT INTO table_pharmacies (_name, _phone, _addr) VALUES
    ('Main Street Pharmacy', '(217)555-0101', '12 Main Street, Springfield'),
    ('Riverside Drugs', '(217)555-0144', '300 River Road, Springfield'),
    ('Shelbyville Apothecary', '(217)555-0190', '8 Oak Avenue, Shelbyville'),
    ('Capital Health Pharmacy', '(217)555-0222', '1 Capitol Square, Capital City'),
    ('Ogdenville Family Pharmacy', '(217)555-0260', '45 Elm Street, Ogdenville'),
    ('Pharmacie Saint-Laurent', '(514)555-0177', '880 boul. Saint-Laurent, Montréal')
ON CONFLICT DO NOTHING;

INSERT INTO table_ins_companies (_name, _phone) VALUES
    ('Blue Shield', '(800)555-0100'),
    ('Great Lakes Mutual', '(800)555-0111'),
    ('Prairie Health Plan', '(800)555-0122'),
    ('Medicare', '(800)555-0133'),
    ('Unity Care', '(800)555-0144'),
    ('RAMQ', '(514)555-0155')
ON CONFLICT DO NOTHING;

CREATE TEMPORARY TABLE demo_patients ON COMMIT DROP AS
WITH doctors AS (
    SELECT (SELECT user_id FROM table_users WHERE login_name = 'dr_smith') AS smith,
           (SELECT user_id FROM table_users WHERE login_name = 'dr_jones') AS jones
),
names AS (
    SELECT ARRAY['Smith', 'Johnson', 'Williams', 'Brown', 'Jones', 'Garcia', 'Miller', 'Davis',
                 'Rodriguez', 'Martinez', 'Hernandez', 'Lopez', 'Gonzalez', 'Wilson', 'Anderson',
                 'Thomas', 'Taylor', 'Moore', 'Jackson', 'Martin', 'Lee', 'Perez', 'Thompson',
                 'White', 'Harris', 'Sanchez', 'Clark', 'Ramirez', 'Lewis', 'Robinson',
                 'O''Brien', 'D''Angelo', 'Müller', 'Núñez', 'Nguyen', 'Kowalski', 'Tremblay',
                 'Côté', 'Schmidt', 'Okafor', 'Patel', 'Kim', 'Schneider', 'Bélanger',
                 'MacDonald', 'Van der Berg', 'St. Pierre', 'Zimmerman'] AS last_names,
           ARRAY['Mary', 'Patricia', 'Jennifer', 'Linda', 'Elizabeth', 'Susan', 'Jessica',
                 'Sarah', 'Karen', 'Nancy', 'Zoë', 'Chloé', 'María José', 'Aisha', 'Mei',
                 'Hélène', 'Ingrid', 'Fatima'] AS women,
           ARRAY['James', 'John', 'Robert', 'Michael', 'William', 'David', 'Richard', 'Joseph',
                 'Thomas', 'Charles', 'José', 'François', 'Jürgen', 'Omar', 'Hiroshi', 'Liam',
                 'Noah', 'Mateo'] AS men,
           ARRAY['Springfield', 'Shelbyville', 'Capital City', 'Ogdenville', 'North Haverbrook',
                 'Brockway', 'Montréal'] AS cities,
           ARRAY['IL', 'IL', 'IL', 'IL', 'IL', 'IL', 'QC'] AS states,
           ARRAY['62701', '62565', '62706', '62959', '62901', '62702', 'H2X 1Y4'] AS postal_codes,
           ARRAY['Penicillin - rash', 'Sulfa drugs', 'Latex', 'Peanuts - anaphylaxis',
                 'No known drug allergies', 'Codeine - nausea', 'Shellfish', ''] AS allergies,
           ARRAY['Hypertension', 'Type 2 diabetes mellitus', 'Asthma since childhood',
                 'Hypothyroidism', 'Appendectomy 2009', 'Migraine with aura',
                 'Hyperlipidemia', 'Depression, in remission', '', 'Osteoarthritis of both knees']
               AS histories,
           ARRAY['Father: myocardial infarction at 58', 'Mother: breast cancer',
                 'Diabetes on both sides', 'No significant family history',
                 'Brother: colon cancer at 50', ''] AS family,
           ARRAY['Non-smoker', 'Smoker, 10 cigarettes a day', 'Social alcohol use',
                 'Former smoker, quit 2015', 'Cannabis occasionally', ''] AS substances,
           ARRAY['Obesity', 'Sedentary lifestyle', 'Smoking', '', 'Occupational noise', '']
               AS risks,
           ARRAY['Metformin 500 mg BID', 'Lisinopril 10 mg daily', 'Salbutamol inhaler PRN',
                 'Levothyroxine 75 mcg daily', 'Atorvastatin 20 mg daily', '', '',
                 'Sertraline 50 mg daily'] AS medicines,
           ARRAY['Prefers morning appointments', 'Needs an interpreter (Spanish)',
                 'Hard of hearing - speak clearly', '', '', 'Call the cell phone first']
               AS notes,
           ARRAY['Main Street Pharmacy', 'Riverside Drugs', 'Shelbyville Apothecary',
                 'Capital Health Pharmacy', 'Ogdenville Family Pharmacy',
                 'Pharmacie Saint-Laurent', NULL] AS pharmacies
)
SELECT i,
       n.last_names[1 + (i * 7) % array_length(n.last_names, 1)] AS last_name,
       CASE WHEN i % 2 = 0 THEN n.women[1 + (i * 5) % array_length(n.women, 1)]
            ELSE n.men[1 + (i * 5) % array_length(n.men, 1)] END AS first_name,
       CASE WHEN i % 9 = 0 THEN chr(65 + i % 26) ELSE '' END AS middle_name,
       date '1930-01-01' + ((i * 3779) % 31000) AS dob,
       CASE WHEN i % 2 = 0 THEN (CASE WHEN i % 40 = 0 THEN 3 ELSE 1 END)
            ELSE (CASE WHEN i % 45 = 1 THEN 2 ELSE 0 END) END AS sex,
       (i * 3) % 6 AS marital_status,
       (i * 7) % 10 AS ethnicity_code,
       CASE WHEN i % 5 < 3 THEN d.smith ELSE d.jones END AS owner,
       d.smith, d.jones,
       n.cities[1 + i % array_length(n.cities, 1)] AS city,
       n.states[1 + i % array_length(n.cities, 1)] AS state,
       n.postal_codes[1 + i % array_length(n.cities, 1)] AS postal_code,
       (100 + (i * 37) % 900)::text || ' ' ||
           (ARRAY['Maple Street', 'Oak Avenue', 'Evergreen Terrace', 'Elm Street',
                  'Cedar Road', 'rue Sainte-Catherine'])[1 + i % 6] AS street,
       CASE WHEN i % 6 = 0 THEN (1 + i % 40)::text ELSE '' END AS apt,
       '(217)555-' || lpad(((i * 97) % 10000)::text, 4, '0') AS home_phone,
       CASE WHEN i % 3 = 0 THEN '(217)555-' || lpad(((i * 61) % 10000)::text, 4, '0') ||
                                CASE WHEN i % 2 = 0 THEN ' ext 1' || i % 100 ELSE ' ' END END
           AS work_phone,
       n.allergies[1 + (i * 3) % array_length(n.allergies, 1)] AS allergies,
       n.histories[1 + (i * 11) % array_length(n.histories, 1)] ||
           CASE WHEN i % 4 = 0 THEN E'\n' || n.histories[1 + (i * 13 + 5) % array_length(n.histories, 1)]
                ELSE '' END AS past_medical_history,
       n.family[1 + (i * 5) % array_length(n.family, 1)] AS family_history,
       n.substances[1 + (i * 7) % array_length(n.substances, 1)] AS substance_used,
       n.risks[1 + (i * 3) % array_length(n.risks, 1)] AS risk_factors,
       n.medicines[1 + (i * 5) % array_length(n.medicines, 1)] AS medicines,
       n.notes[1 + (i * 11) % array_length(n.notes, 1)] AS notes,
       n.pharmacies[1 + (i * 3) % array_length(n.pharmacies, 1)] AS pharmacy,
       (150 + (i * 13) % 45)::text || ' cm' AS height
FROM generate_series(1, 320) AS i, names n, doctors d;

INSERT INTO table_patients (
    file_id, last_name, first_name, middle_name, dob, sex, marital_status, allergies,
    family_history, risk_factors, notes, home_phone, work_phone, substance_used, owner_user_id,
    medicines, open_file, addr_number_street, addr_apt_number, addr_city, addr_state_province,
    addr_postal_code, past_medical_history, ssn, salutation, pharmacy_id, ethnicity_code, e_mail,
    spouse_name, contact_name, contact_phone, next_of_kin, p_height)
SELECT lpad(nextval('table_patients_file_number')::text, 6, '0'), p.last_name, p.first_name,
       p.middle_name, p.dob, p.sex, p.marital_status, p.allergies, p.family_history,
       p.risk_factors, p.notes, p.home_phone, p.work_phone, p.substance_used, p.owner,
       p.medicines, CASE WHEN p.i % 11 = 0 THEN 1 ELSE 0 END, p.street, p.apt, p.city, p.state,
       p.postal_code, p.past_medical_history,
       CASE WHEN p.i % 4 <> 0 THEN lpad(((p.i * 7919) % 1000000000)::text, 9, '0') ELSE '' END,
       CASE WHEN p.i % 2 = 0 THEN (ARRAY[1, 2, 3, 6])[1 + p.i % 4] ELSE (ARRAY[0, 5, 6])[1 + p.i % 3] END,
       (SELECT ph._id FROM table_pharmacies ph WHERE ph._name = p.pharmacy),
       p.ethnicity_code,
       CASE WHEN p.i % 3 <> 0
            THEN lower(replace(translate(p.first_name || '.' || p.last_name, 'éèêëàâäçñóúüöôíïÉÓ''', 'eeeeaaacnouuooiiEO'),
                               ' ', '')) || '@example.com'
            ELSE '' END,
       CASE WHEN p.marital_status IN (1, 2) THEN 'Pat ' || p.last_name ELSE '' END,
       CASE WHEN p.i % 2 = 0 THEN 'Alex ' || p.last_name ELSE 'Sam Rivera' END,
       '(217)555-' || lpad(((p.i * 53) % 10000)::text, 4, '0') || ' ',
       CASE WHEN p.i % 5 = 0 THEN 'Jordan ' || p.last_name ELSE '' END,
       p.height
FROM demo_patients p
ORDER BY p.i;

-- Obstetrical histories of about half the women.
INSERT INTO table_patient_obstetrical (patient_id, g, p, a, note)
SELECT t.patient_id, (2 + t.patient_id % 3)::smallint, (1 + t.patient_id % 2)::smallint,
       (t.patient_id % 3 / 2)::smallint,
       (ARRAY['', 'Gestational diabetes in 2nd pregnancy', 'C-section 2012', 'Twins'])[1 + t.patient_id % 4]
FROM table_patients t
WHERE t.sex = 1 AND t.patient_id % 4 = 0
ON CONFLICT DO NOTHING;

-- Sharing: some of each doctor's patients with the other doctor.
INSERT INTO table_patient_sharing (patient_id, doctor_id)
SELECT t.patient_id,
       CASE WHEN t.owner_user_id = (SELECT user_id FROM table_users WHERE login_name = 'dr_smith')
            THEN (SELECT user_id FROM table_users WHERE login_name = 'dr_jones')
            ELSE (SELECT user_id FROM table_users WHERE login_name = 'dr_smith') END
FROM table_patients t
WHERE t.patient_id % 7 = 3 AND t.open_file = 0
ON CONFLICT DO NOTHING;

-- Insurance for most patients; a second, primary company for some.
INSERT INTO table_patient_insurance (patient_id, insurance_company_id, insurance_number, exp_date,
                                     co_pay, percent, default_comp, insured_name,
                                     patient_relationship_to_insured)
SELECT t.patient_id, c._id,
       upper(left(c._name, 2)) || '-' || lpad(((t.patient_id * 7877) % 100000000)::text, 8, '0'),
       lpad((1 + t.patient_id % 12)::text, 2, '0') || '/' || (26 + t.patient_id % 4)::text,
       (ARRAY['10', '20', '25', '0'])[1 + t.patient_id % 4],
       (ARRAY['80', '90', '100', '70'])[1 + t.patient_id % 4],
       CASE WHEN t.patient_id % 9 = 0 THEN 0 ELSE 1 END,
       CASE WHEN t.patient_id % 6 = 0 THEN t.spouse_name ELSE t.last_name || ', ' || t.first_name END,
       CASE WHEN t.patient_id % 6 = 0 AND t.spouse_name <> '' THEN 1 ELSE 0 END
FROM table_patients t
JOIN table_ins_companies c ON c._name = (ARRAY['Blue Shield', 'Great Lakes Mutual',
                                               'Prairie Health Plan', 'Medicare', 'Unity Care',
                                               'RAMQ'])[1 + t.patient_id % 6]
WHERE t.patient_id % 5 <> 4
ON CONFLICT DO NOTHING;

INSERT INTO table_patient_insurance (patient_id, insurance_company_id, insurance_number, exp_date,
                                     co_pay, percent, default_comp, insured_name,
                                     patient_relationship_to_insured)
SELECT t.patient_id, (SELECT _id FROM table_ins_companies WHERE _name = 'Medicare'),
       'MC-' || lpad(t.patient_id::text, 7, '0'), '12/29', '0', '100', 1,
       t.last_name || ', ' || t.first_name, 0
FROM table_patients t
WHERE t.patient_id % 9 = 0 AND t.dob < date '1960-01-01'
ON CONFLICT DO NOTHING;

-- Past visits (closed appointments) and appointments to come.
INSERT INTO table_appointments (patient_id, doctor_id, a_date, a_time, status, comments)
SELECT t.patient_id, t.owner_user_id,
       current_date - (15 + (t.patient_id * 37 + v * 113) % 700),
       time '08:30' + ((t.patient_id + v) % 16) * interval '30 minutes', 5,
       (ARRAY['Follow-up', 'Annual physical', 'Cough and fever', 'Blood pressure check',
              'Knee pain', 'Medication review'])[1 + (t.patient_id + v) % 6]
FROM table_patients t, generate_series(1, 3) AS v
WHERE (t.patient_id + v) % 3 <> 0;

INSERT INTO table_appointments (patient_id, doctor_id, a_date, a_time, status, comments)
SELECT t.patient_id, t.owner_user_id, current_date + (t.patient_id % 30),
       time '09:00' + (t.patient_id % 14) * interval '30 minutes', 1,
       (ARRAY['Follow-up', 'Lab results', 'Vaccination', 'New complaint'])[1 + t.patient_id % 4]
FROM table_patients t
WHERE t.patient_id % 4 = 1;
