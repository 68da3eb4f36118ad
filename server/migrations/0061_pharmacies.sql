-- Editing the pharmacy and insurance-company lists that patient records point to. Office
-- staff add, change and delete entries; medical and office staff read the lists. Names stay
-- unique without regard to case. An entry a patient still points to is not deleted.
--
-- The two lists have one shape, so each procedure hands its work to a helper that is given
-- the list; the helpers are not callable by any login.

CREATE FUNCTION address_list_refusal(name text, address text, e_mail text, phone text)
    RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = quillchart, pg_temp
AS $$
    SELECT coalesce(too_long(name, 100, 'name'), too_long(phone, 50, 'phone'),
                    too_long(e_mail, 50, 'e-mail'), too_long(address, 1000, 'address'),
                    CASE WHEN btrim(coalesce(name, '')) = '' THEN 'Please enter the name.' END,
                    '')
$$;

-- kind: 'pharmacy' or 'company'. Adds or, with an id, updates; the text of a refusal or ''.
CREATE FUNCTION address_list_save(kind text, the_id integer, name text, address text,
                                  e_mail text, phone text)
    RETURNS text
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    refusal text := address_list_refusal(name, address, e_mail, phone);
    label text := CASE kind WHEN 'pharmacy' THEN 'Pharmacy' ELSE 'Insurance Company' END;
BEGIN
    IF refusal <> '' THEN
        RETURN refusal;
    END IF;
    name := btrim(name);
    BEGIN
        IF kind = 'pharmacy' AND the_id IS NULL THEN
            INSERT INTO table_pharmacies (_name, _addr, _e_mail, _phone)
            VALUES (name, btrim(coalesce(address, '')), btrim(coalesce(e_mail, '')),
                    btrim(coalesce(phone, '')));
        ELSIF kind = 'pharmacy' THEN
            UPDATE table_pharmacies ph
            SET _name = name, _addr = btrim(coalesce(address, '')),
                _e_mail = btrim(coalesce(e_mail, '')), _phone = btrim(coalesce(phone, ''))
            WHERE ph._id = the_id;
        ELSIF the_id IS NULL THEN
            INSERT INTO table_ins_companies (_name, _addr, _e_mail, _phone)
            VALUES (name, btrim(coalesce(address, '')), btrim(coalesce(e_mail, '')),
                    btrim(coalesce(phone, '')));
        ELSE
            UPDATE table_ins_companies c
            SET _name = name, _addr = btrim(coalesce(address, '')),
                _e_mail = btrim(coalesce(e_mail, '')), _phone = btrim(coalesce(phone, ''))
            WHERE c._id = the_id;
        END IF;
        IF NOT FOUND THEN
            RETURN format('The %s was not found.', label);
        END IF;
    EXCEPTION WHEN unique_violation THEN
        RETURN format('The %s name already exists.', label);
    END;
    RETURN '';
END
$$;

CREATE FUNCTION address_list_delete(kind text, the_id integer) RETURNS text
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
DECLARE
    label text := CASE kind WHEN 'pharmacy' THEN 'Pharmacy' ELSE 'Insurance Company' END;
    users integer;
BEGIN
    IF kind = 'pharmacy' THEN
        PERFORM 1 FROM table_pharmacies ph WHERE ph._id = the_id FOR UPDATE;
        IF FOUND THEN
            SELECT count(*) INTO users FROM table_patients p WHERE p.pharmacy_id = the_id;
            IF users = 0 THEN
                DELETE FROM table_pharmacies ph WHERE ph._id = the_id;
            END IF;
        END IF;
    ELSE
        PERFORM 1 FROM table_ins_companies c WHERE c._id = the_id FOR UPDATE;
        IF FOUND THEN
            SELECT count(DISTINCT i.patient_id) INTO users FROM table_patient_insurance i
            WHERE i.insurance_company_id = the_id;
            IF users = 0 THEN
                DELETE FROM table_ins_companies c WHERE c._id = the_id;
            END IF;
        END IF;
    END IF;
    IF users IS NULL THEN
        RETURN format('The %s was not found.', label);
    ELSIF users > 0 THEN
        RETURN format('The %s is used by %s patient%s and cannot be deleted.', label, users,
                      CASE WHEN users = 1 THEN '' ELSE 's' END);
    END IF;
    RETURN '';
END
$$;

CREATE FUNCTION sp_pharmacy_select_all()
    RETURNS TABLE (_id integer, _name text, _phone text, _e_mail text, _addr text)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT ph._id, ph._name, ph._phone, ph._e_mail, ph._addr FROM table_pharmacies ph
    ORDER BY lower(ph._name), ph._id
$$;
GRANT EXECUTE ON FUNCTION sp_pharmacy_select_all() TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_insurance_comp_select_all()
    RETURNS TABLE (_id integer, _name text, _phone text, _e_mail text, _addr text)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT c._id, c._name, c._phone, c._e_mail, c._addr FROM table_ins_companies c
    ORDER BY lower(c._name), c._id
$$;
GRANT EXECUTE ON FUNCTION sp_insurance_comp_select_all() TO quillchart_medical, quillchart_office;

CREATE FUNCTION sp_pharmacy_add(name text, address text, e_mail text, phone text,
                                OUT str_result text)
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT address_list_save('pharmacy', NULL, $1, $2, $3, $4) $$;
GRANT EXECUTE ON FUNCTION sp_pharmacy_add(text, text, text, text) TO quillchart_office;

CREATE FUNCTION sp_pharmacy_update(_id integer, name text, address text, e_mail text,
                                   phone text, OUT str_result text)
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT address_list_save('pharmacy', coalesce($1, 0), $2, $3, $4, $5) $$;
GRANT EXECUTE ON FUNCTION sp_pharmacy_update(integer, text, text, text, text) TO quillchart_office;

-- The name is the one the desk showed; the entry is found by its id.
CREATE FUNCTION sp_pharmacy_del(_id integer, _name text, OUT str_result text)
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT address_list_delete('pharmacy', $1) $$;
GRANT EXECUTE ON FUNCTION sp_pharmacy_del(integer, text) TO quillchart_office;

CREATE FUNCTION sp_insurance_comp_add(name text, address text, e_mail text, phone text,
                                      OUT str_result text)
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT address_list_save('company', NULL, $1, $2, $3, $4) $$;
GRANT EXECUTE ON FUNCTION sp_insurance_comp_add(text, text, text, text) TO quillchart_office;

CREATE FUNCTION sp_insurance_comp_update(_id integer, name text, address text, e_mail text,
                                         phone text, OUT str_result text)
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT address_list_save('company', coalesce($1, 0), $2, $3, $4, $5) $$;
GRANT EXECUTE ON FUNCTION sp_insurance_comp_update(integer, text, text, text, text)
    TO quillchart_office;

CREATE FUNCTION sp_insurance_comp_del(_id integer, _name text, OUT str_result text)
    LANGUAGE sql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
    AS $$ SELECT address_list_delete('company', $1) $$;
GRANT EXECUTE ON FUNCTION sp_insurance_comp_del(integer, text) TO quillchart_office;
