-- The demo doctors' day: today's and tomorrow's appointments on their day sheets, and a
-- history of progress notes and vitals for the patients seen today. Runs as quillchart_owner
-- after the demo users and patients exist; does nothing for a doctor without patients.

CREATE TEMPORARY TABLE demo_day ON COMMIT DROP AS
SELECT p.patient_id, p.owner_user_id AS doctor_id,
       row_number() OVER (PARTITION BY p.owner_user_id ORDER BY p.patient_id) AS n
FROM table_patients p
JOIN table_users u ON u.user_id = p.owner_user_id
WHERE u.login_name IN ('dr_smith', 'dr_jones');

-- Eight appointments a day per doctor from 9:00, every 20 minutes; the first two of today are
-- checked in, and tomorrow's list comes from the next patients.
INSERT INTO table_appointments (patient_id, doctor_id, a_date, a_time, status, comments)
SELECT d.patient_id, d.doctor_id, current_date + day.offset_days,
       time '09:00' + (d.n - 1 - day.offset_days * 8) * interval '20 minutes',
       CASE WHEN day.offset_days = 0 AND d.n <= 2 THEN 2 ELSE 1 END,
       (ARRAY['Follow-up', 'Cough and fever', 'Blood pressure check', 'Back pain',
              'Annual physical', 'Medication review', 'Headache', 'Rash on arm'])
           [1 + (d.n - 1) % 8]
FROM demo_day d
JOIN (VALUES (0), (1)) AS day (offset_days)
  ON d.n BETWEEN day.offset_days * 8 + 1 AND day.offset_days * 8 + 8
WHERE NOT EXISTS (SELECT 1 FROM table_appointments ap
                  WHERE ap.patient_id = d.patient_id AND ap.a_date = current_date + day.offset_days);

-- Earlier notes of today's first four patients of each doctor, one every few weeks.
INSERT INTO table_progress_notes (patient_id, user_id, a_date_time, text_note, format_info)
SELECT d.patient_id, d.doctor_id,
       date_trunc('day', localtimestamp) - (k * 23 + d.n) * interval '1 day'
           + interval '10 hours 15 minutes',
       (ARRAY['Patient reports feeling better. Continue current medication.',
              E'Complains of dry cough for one week.\r\nLungs clear. Advised fluids and rest.',
              E'BP slightly high today.\r\nRecheck in two weeks; reduce salt.',
              'Routine check. No new complaints.',
              E'Low back pain after lifting.\r\nStretching exercises; ibuprofen as needed.'])
           [1 + (k + d.n) % 5],
       CASE WHEN k % 2 = 0 THEN E'[lines]\r\nlines_top=1\r\nlines_space=0.4\r\n' ELSE '' END
FROM demo_day d, generate_series(1, 12) AS k
WHERE d.n <= 4;

INSERT INTO table_patient_info_bp (patient_id, user_id, a_date_time, str_value)
SELECT d.patient_id, d.doctor_id,
       date_trunc('day', localtimestamp) - (k * 23 + d.n) * interval '1 day'
           + interval '10 hours',
       (118 + (k * 7 + d.n * 3) % 30) || '/' || (72 + (k * 5 + d.n) % 16)
FROM demo_day d, generate_series(1, 8) AS k
WHERE d.n <= 4;

INSERT INTO table_patient_info_weight (patient_id, user_id, a_date_time, str_value)
SELECT d.patient_id, d.doctor_id,
       date_trunc('day', localtimestamp) - (k * 23 + d.n) * interval '1 day'
           + interval '10 hours',
       (60 + (d.patient_id * 13) % 40 + k % 3) || ' kg'
FROM demo_day d, generate_series(1, 6) AS k
WHERE d.n <= 4;

INSERT INTO table_patient_info_other_1 (patient_id, user_id, a_date_time, str_value)
SELECT d.patient_id, d.doctor_id, date_trunc('day', localtimestamp) - d.n * interval '1 day',
       'Temp 36.' || (5 + d.n % 4) || ' C'
FROM demo_day d
WHERE d.n <= 2;
