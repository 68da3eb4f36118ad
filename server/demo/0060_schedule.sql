-- The front desk's demo: a weekly template for each demo doctor that holds the appointments
-- of their day sheets, a few out-of-office periods, bookings on the coming days, and longer
-- pharmacy and insurance-company lists. Runs as quillchart_owner after the doctors' day.

-- Every day: mornings from 9:00 every 20 minutes; on week days also afternoons from 14:00.
INSERT INTO table_schedule_templates (user_id, week_day, a_time, patient_amount)
SELECT u.user_id, d.week_day, t.a_time, 1
FROM table_users u
CROSS JOIN generate_series(1, 7) AS d (week_day)
CROSS JOIN (SELECT time '09:00' + k * interval '20 minutes' FROM generate_series(0, 8) k
            UNION ALL
            SELECT time '14:00' + k * interval '20 minutes' FROM generate_series(0, 8) k)
    AS t (a_time)
WHERE u.login_name IN ('dr_smith', 'dr_jones')
  AND (d.week_day BETWEEN 2 AND 6 OR t.a_time < time '12:00')
ON CONFLICT DO NOTHING;

-- Dr Smith in hospital one afternoon and at a course another day; Dr Jones on vacation.
INSERT INTO table_user_out_periods (user_id, date_time_begin, date_time_end, code)
SELECT u.user_id, current_date + p.from_day + p.from_time, current_date + p.to_day + p.to_time,
       p.code
FROM table_users u
JOIN (VALUES ('dr_smith', 3, time '13:00', 3, time '18:00', 'Hospital'),
             ('dr_smith', 8, time '00:00', 9, time '00:00', 'CME'),
             ('dr_jones', 10, time '00:00', 15, time '00:00', 'Vacation'),
             ('dr_jones', 4, time '22:00', 5, time '07:00', 'Hospital'))
    AS p (login_name, from_day, from_time, to_day, to_time, code)
  ON p.login_name = u.login_name
ON CONFLICT DO NOTHING;

-- Four bookings a day per doctor on the next days, from patients past those of the
-- doctors' day sheets.
INSERT INTO table_appointments (patient_id, doctor_id, a_date, a_time, status, comments)
SELECT d.patient_id, d.owner_user_id, current_date + day.offset_days,
       (ARRAY[time '09:00', time '09:40', time '10:20', time '11:00'])[d.slot],
       1,
       (ARRAY['Follow-up', 'Lab results', 'Vaccination', 'Knee pain'])[d.slot]
FROM (SELECT p.patient_id, p.owner_user_id,
             row_number() OVER (PARTITION BY p.owner_user_id ORDER BY p.patient_id) AS n,
             1 + (row_number() OVER (PARTITION BY p.owner_user_id ORDER BY p.patient_id) - 1) % 4
                 AS slot
      FROM table_patients p
      JOIN table_users u ON u.user_id = p.owner_user_id
      WHERE u.login_name IN ('dr_smith', 'dr_jones')) AS d
JOIN generate_series(2, 6) AS day (offset_days)
  ON d.n BETWEEN 17 + (day.offset_days - 2) * 4 AND 20 + (day.offset_days - 2) * 4
ON CONFLICT DO NOTHING;

INSERT INTO table_pharmacies (_name, _phone, _e_mail, _addr)
SELECT format('%s %s', town, kind), format('(217)555-%s', 1000 + n * 37),
       format('orders%s@example.org', n),
       format('%s %s Street' || E'\r\n' || '%s', 10 + n * 7,
              (ARRAY['Maple', 'Oak', 'Cedar', 'Birch', 'Walnut', 'Spruce'])[1 + n % 6], town)
FROM (SELECT n, (ARRAY['Springfield', 'Shelbyville', 'Ogdenville', 'Capital City',
                       'North Haverbrook', 'Brockway'])[1 + n % 6] AS town,
             (ARRAY['Pharmacy', 'Drugs', 'Apothecary', 'Health Mart', 'Family Pharmacy'])
                 [1 + n / 6] AS kind
      FROM generate_series(0, 29) AS n) AS names
ON CONFLICT DO NOTHING;

INSERT INTO table_ins_companies (_name, _phone, _e_mail, _addr)
SELECT format('%s %s', region, kind), format('(800)555-%s', 2000 + n * 41),
       format('claims%s@example.org', n),
       format('PO Box %s' || E'\r\n' || 'Springfield', 100 + n * 13)
FROM (SELECT n, (ARRAY['Heartland', 'Lakeshore', 'Riverbend', 'Summit', 'Evergreen', 'Keystone'])
                    [1 + n % 6] AS region,
             (ARRAY['Health Plan', 'Mutual', 'Assurance', 'Care'])[1 + n / 6] AS kind
      FROM generate_series(0, 23) AS n) AS names
ON CONFLICT DO NOTHING;
