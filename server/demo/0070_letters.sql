-- The demo's transcription loop and letters: the newest earlier note of each demo doctor's
-- first patient waits for the typist, a referral template for each doctor and some shared
-- ones, and a few contacts. Runs as quillchart_owner after the doctor's day.

UPDATE table_progress_notes n SET has_transcription = 1
WHERE n.pn_id IN (SELECT DISTINCT ON (u.user_id) n2.pn_id
                  FROM table_progress_notes n2
                  JOIN table_users u ON u.user_id = n2.user_id
                  WHERE u.login_name IN ('dr_smith', 'dr_jones')
                  ORDER BY u.user_id, n2.patient_id, n2.a_date_time DESC);
INSERT INTO table_patient_info_notes_transcription (pn_id, text)
SELECT n.pn_id, '' FROM table_progress_notes n WHERE n.has_transcription = 1
ON CONFLICT (pn_id) DO NOTHING;

INSERT INTO table_templates (category_id, user_id, template_name, template_text)
SELECT c.category_id, 0, t.name, t.body
FROM table_template_categories c,
     (VALUES ('Referral letter',
              E'Dear colleague,\n\nThank you for seeing this patient, whom I refer for your opinion.\n\nHistory:\n\nExamination:\n\nCurrent medication:\n\nYours sincerely,'),
             ('Sick note',
              E'To whom it may concern,\n\nThis patient was seen today and is unfit for work until the date below.')) AS t (name, body)
WHERE c.category_name = 'Letters';

INSERT INTO table_templates (category_id, user_id, template_name, template_text)
SELECT c.category_id, u.user_id, 'Cardiology referral',
       E'Dear Dr. Lee,\n\nI would be grateful if you could see this patient with exertional chest pain.\n\nKind regards,'
FROM table_template_categories c, table_users u
WHERE c.category_name = 'Letters' AND u.login_name IN ('dr_smith', 'dr_jones');

INSERT INTO table_contacts (c_name, c_address, c_e_mail, c_phone, c_fax, c_category, c_description)
VALUES ('Ada Lee', E'Springfield Heart Centre\r\n4 Hill Road\r\nSpringfield', 'ada.lee@heart.example',
        '(555)201-3344 ext      ', '(555)201-3345', 'C', 'Cardiologist'),
       ('Main Street Pharmacy', E'12 Main Street\r\nSpringfield', 'orders@mainst-pharmacy.example',
        '(555)100-2000 ext      ', '', 'A', 'Open until 9 pm'),
       ('Springfield Labs', E'77 Lab Lane\r\nSpringfield', 'results@springfield-labs.example',
        '(555)300-4000 ext      ', '(555)300-4001', 'LG', 'Blood tests and cultures')
ON CONFLICT (c_name) DO NOTHING;
