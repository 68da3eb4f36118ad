-- The practice's shared address book of outside contacts (consultants, pharmacies,
-- physiotherapists, labs, clinical groups). Medical staff read and keep it; the name is the
-- key. Categories are letters of C A Y L G, kept in that order.

CREATE TABLE table_contacts (
    c_name text PRIMARY KEY CHECK (length(c_name) BETWEEN 1 AND 60),
    c_address text NOT NULL DEFAULT '',
    c_e_mail text NOT NULL DEFAULT '',
    c_phone text NOT NULL DEFAULT '',
    c_fax text NOT NULL DEFAULT '',
    c_category text NOT NULL DEFAULT '' CHECK (c_category ~ '^C?A?Y?L?G?$'),
    c_description text NOT NULL DEFAULT '',
    user_id integer,
    changed_by text NOT NULL DEFAULT session_user
);

-- The category letters in their order, any other character dropped.
CREATE FUNCTION contact_categories(letters text) RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = quillchart, pg_temp
AS $$
    SELECT string_agg(l, '' ORDER BY position(l IN 'CAYLG'))
    FROM (SELECT DISTINCT l FROM regexp_split_to_table(upper(coalesce(letters, '')), '') l
          WHERE l <> '' AND position(l IN 'CAYLG') > 0) s
$$;

-- Null when the contact's fields fit, else the refusal.
CREATE FUNCTION contact_field_problem(c_name text, c_address text, c_e_mail text, c_phone text,
                                      c_fax text, c_description text) RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = quillchart, pg_temp
AS $$
    SELECT coalesce(too_long(c_name, 60, 'contact name'), too_long(c_address, 1000, 'address'),
                    too_long(c_e_mail, 100, 'e-mail address'), too_long(c_phone, 40, 'phone'),
                    too_long(c_fax, 40, 'fax'), too_long(c_description, 100, 'description'),
                    CASE WHEN btrim(coalesce(c_name, '')) = ''
                         THEN 'Please enter the contact name.' END,
                    CASE WHEN c_e_mail ~ '[[:cntrl:]<>,;]'
                         THEN 'The e-mail address may not hold control characters, <, >, , or ;.'
                    END)
$$;

CREATE FUNCTION sp_contacts_add_contact(c_name text, c_address text, c_e_mail text,
                                        c_phone text, c_fax text, c_category text,
                                        c_description text, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    str_result := coalesce(contact_field_problem(c_name, c_address, c_e_mail, c_phone, c_fax,
                                                 c_description), '');
    IF str_result <> '' THEN
        RETURN;
    END IF;
    IF EXISTS (SELECT 1 FROM table_contacts c WHERE c.c_name = btrim(sp_contacts_add_contact.c_name)) THEN
        str_result := 'A contact of this name exists already.';
        RETURN;
    END IF;
    INSERT INTO table_contacts (c_name, c_address, c_e_mail, c_phone, c_fax, c_category,
                                c_description, user_id)
    VALUES (btrim(c_name), coalesce(c_address, ''), btrim(coalesce(c_e_mail, '')),
            coalesce(c_phone, ''), coalesce(c_fax, ''), coalesce(contact_categories(c_category), ''),
            btrim(coalesce(c_description, '')),
            (SELECT u.user_id FROM table_users u WHERE u.login_name = session_user));
END
$$;
GRANT EXECUTE ON FUNCTION sp_contacts_add_contact(text, text, text, text, text, text, text)
    TO quillchart_medical;

CREATE FUNCTION sp_contacts_update_contact(c_name text, c_name_old text, c_address text,
                                           c_e_mail text, c_phone text, c_fax text,
                                           c_category text, c_description text,
                                           OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    str_result := coalesce(contact_field_problem(c_name, c_address, c_e_mail, c_phone, c_fax,
                                                 c_description),
                           too_long(c_name_old, 60, 'contact name'), '');
    IF str_result <> '' THEN
        RETURN;
    END IF;
    IF btrim(c_name) <> c_name_old
       AND EXISTS (SELECT 1 FROM table_contacts c
                   WHERE c.c_name = btrim(sp_contacts_update_contact.c_name)) THEN
        str_result := 'A contact of this name exists already.';
        RETURN;
    END IF;
    UPDATE table_contacts c
    SET c_name = btrim(sp_contacts_update_contact.c_name),
        c_address = coalesce(sp_contacts_update_contact.c_address, ''),
        c_e_mail = btrim(coalesce(sp_contacts_update_contact.c_e_mail, '')),
        c_phone = coalesce(sp_contacts_update_contact.c_phone, ''),
        c_fax = coalesce(sp_contacts_update_contact.c_fax, ''),
        c_category = coalesce(contact_categories(sp_contacts_update_contact.c_category), ''),
        c_description = btrim(coalesce(sp_contacts_update_contact.c_description, '')),
        changed_by = session_user
    WHERE c.c_name = c_name_old;
    IF NOT FOUND THEN
        str_result := 'Contact details not found.';
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_contacts_update_contact(text, text, text, text, text, text, text, text)
    TO quillchart_medical;

CREATE FUNCTION sp_contacts_del_contact(c_name text, OUT str_result text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    str_result := '';
    DELETE FROM table_contacts c WHERE c.c_name = sp_contacts_del_contact.c_name;
    IF NOT FOUND THEN
        str_result := 'Contact details not found.';
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_contacts_del_contact(text) TO quillchart_medical;

CREATE FUNCTION sp_contatcs_get_detail(c_name text)
    RETURNS TABLE (c_name text, c_address text, c_e_mail text, c_phone text, c_fax text,
                   c_description text, c_category text)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT c.c_name, c.c_address, c.c_e_mail, c.c_phone, c.c_fax, c.c_description, c.c_category
    FROM table_contacts c WHERE c.c_name = $1
$$;
GRANT EXECUTE ON FUNCTION sp_contatcs_get_detail(text) TO quillchart_medical;

-- The contacts in any of the given categories, by name.
CREATE FUNCTION sp_contacts_select_list(categories text)
    RETURNS TABLE (c_name text, c_e_mail text, c_phone text, c_fax text, c_description text,
                   c_address text, c_category text, user_id integer)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT c.c_name, c.c_e_mail, c.c_phone, c.c_fax, c.c_description, c.c_address,
           c.c_category, c.user_id
    FROM table_contacts c
    WHERE c.c_category ~ ('[' || coalesce(nullif(contact_categories($1), ''), '-') || ']')
    ORDER BY c.c_name
$$;
GRANT EXECUTE ON FUNCTION sp_contacts_select_list(text) TO quillchart_medical;

CREATE FUNCTION sp_contacts_select_e_mail_list()
    RETURNS TABLE (c_name text, c_e_mail text)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
    SELECT c.c_name, c.c_e_mail FROM table_contacts c ORDER BY c.c_name
$$;
GRANT EXECUTE ON FUNCTION sp_contacts_select_e_mail_list() TO quillchart_medical;
