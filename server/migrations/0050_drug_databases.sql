-- The two drug databases a practice loads from the published files, and the common-drug list.
--
-- * Kind 1 is Health Canada's Drug Product Database, keyed by DRUG_CODE, a product showing
--   its DIN; kind 2 is the US NDC directory, keyed by LISTING_SEQ_NO. The legacy NDC files
--   carry that number; products from the current files (keyed by PRODUCTID) get one from
--   ndc_product_keys, kept across loads so that common lists and old prescriptions still
--   point at the same product after a newer extract.
-- * quillchart-db loads a whole extract in one transaction: searches read the older rows
--   until it commits.
-- * Medical staff search and read; the common list is one per kind, shared by all of them.
-- * Name and ingredient searches match the start of the name, ignoring case, through
--   indexes on the folded names; a search returns at most drug_search_limit() products.

CREATE TABLE dpd_drug (
    drug_code integer PRIMARY KEY,
    product_categorization text NOT NULL DEFAULT '',
    class text NOT NULL DEFAULT '',
    drug_identification_number text NOT NULL DEFAULT '',
    brand_name text NOT NULL DEFAULT '',
    descriptor text NOT NULL DEFAULT '',
    number_of_ais text NOT NULL DEFAULT '',
    ai_group_no text NOT NULL DEFAULT ''
);
CREATE INDEX dpd_drug_brand_name ON dpd_drug ((lower(brand_name) COLLATE "C"), drug_code);

CREATE TABLE dpd_ingredient (
    drug_code integer NOT NULL,
    active_ingredient_code text NOT NULL DEFAULT '',
    ingredient text NOT NULL DEFAULT '',
    strength text NOT NULL DEFAULT '',
    strength_unit text NOT NULL DEFAULT '',
    dosage_value text NOT NULL DEFAULT '',
    dosage_unit text NOT NULL DEFAULT ''
);
CREATE INDEX dpd_ingredient_drug ON dpd_ingredient (drug_code);
CREATE INDEX dpd_ingredient_name ON dpd_ingredient ((lower(ingredient) COLLATE "C"), drug_code);

CREATE TABLE dpd_package (
    drug_code integer NOT NULL,
    upc text NOT NULL DEFAULT '',
    package_size_unit text NOT NULL DEFAULT '',
    package_type text NOT NULL DEFAULT '',
    package_size text NOT NULL DEFAULT '',
    product_information text NOT NULL DEFAULT ''
);
CREATE INDEX dpd_package_drug ON dpd_package (drug_code);

-- Listing numbers of products from the current NDC files; never deleted. They start above
-- the seven digits of the legacy numbers.
CREATE TABLE ndc_product_keys (
    product_id text PRIMARY KEY,
    listing_seq_no integer GENERATED ALWAYS AS IDENTITY (START WITH 10000001) UNIQUE
);

CREATE TABLE ndc_listing (
    listing_seq_no integer PRIMARY KEY,
    product_id text,
    product_ndc text NOT NULL DEFAULT '',
    strength text NOT NULL DEFAULT '',
    unit text NOT NULL DEFAULT '',
    rx_otc text NOT NULL DEFAULT '',
    tradename text NOT NULL DEFAULT '',
    labeler text NOT NULL DEFAULT ''
);
CREATE INDEX ndc_listing_tradename ON ndc_listing ((lower(tradename) COLLATE "C"), listing_seq_no);

CREATE TABLE ndc_formulation (
    listing_seq_no integer NOT NULL,
    strength text NOT NULL DEFAULT '',
    unit text NOT NULL DEFAULT '',
    ingredient_name text NOT NULL DEFAULT ''
);
CREATE INDEX ndc_formulation_listing ON ndc_formulation (listing_seq_no);
CREATE INDEX ndc_formulation_name
    ON ndc_formulation ((lower(ingredient_name) COLLATE "C"), listing_seq_no);

CREATE TABLE ndc_package (
    listing_seq_no integer NOT NULL,
    pkgcode text NOT NULL DEFAULT '',
    packsize text NOT NULL DEFAULT '',
    packtype text NOT NULL DEFAULT ''
);
CREATE INDEX ndc_package_listing ON ndc_package (listing_seq_no);

-- The common drugs of each kind: product keys as the procedures take them (drug code or
-- listing number, as text).
CREATE TABLE table_common_drugs (
    kind integer NOT NULL CHECK (kind IN (1, 2)),
    drug_key text NOT NULL CHECK (length(drug_key) <= 20),
    PRIMARY KEY (kind, drug_key)
);

CREATE FUNCTION drug_search_limit() RETURNS integer
    LANGUAGE sql IMMUTABLE
    SET search_path = quillchart, pg_temp
AS $$ SELECT 500 $$;

-- The kind given to a drug procedure, or the message that refuses it.
CREATE FUNCTION check_drug_kind(kind integer) RETURNS integer
    LANGUAGE plpgsql IMMUTABLE
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF kind IS NULL OR kind NOT IN (1, 2) THEN
        RAISE EXCEPTION 'Invalid database.';
    END IF;
    RETURN kind;
END
$$;

-- The upper bound of the folded names that start with a prefix, for a range scan on the
-- "C"-ordered indexes.
CREATE FUNCTION prefix_end(prefix text) RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path = quillchart, pg_temp
AS $$ SELECT (lower(prefix) || chr(1114111)) COLLATE "C" $$;

-- Products of either kind in one shape: kind 1 fills drug_code, brand_name and
-- drug_identification_number, kind 2 listing_seq_no and tradename.
CREATE FUNCTION sp_drugs_search_by_name(search_text text, kind integer)
    RETURNS TABLE (drug_code integer, brand_name text, drug_identification_number text,
                   listing_seq_no integer, tradename text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_column
DECLARE
    wanted text := lower(btrim(check_length(search_text, 200, 'drug name'))) COLLATE "C";
BEGIN
    IF check_drug_kind(kind) = 1 THEN
        RETURN QUERY
        SELECT d.drug_code, d.brand_name, d.drug_identification_number, NULL::integer, NULL::text
        FROM dpd_drug d
        WHERE lower(d.brand_name) COLLATE "C" >= wanted
          AND lower(d.brand_name) COLLATE "C" < prefix_end(wanted)
        ORDER BY lower(d.brand_name) COLLATE "C", d.drug_code
        LIMIT drug_search_limit();
    ELSE
        RETURN QUERY
        SELECT NULL::integer, NULL::text, NULL::text, l.listing_seq_no, l.tradename
        FROM ndc_listing l
        WHERE lower(l.tradename) COLLATE "C" >= wanted
          AND lower(l.tradename) COLLATE "C" < prefix_end(wanted)
        ORDER BY lower(l.tradename) COLLATE "C", l.listing_seq_no
        LIMIT drug_search_limit();
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_drugs_search_by_name(text, integer) TO quillchart_medical;

-- Products with an ingredient whose name starts with the text.
CREATE FUNCTION sp_drugs_search_by_ingredient(search_text text, kind integer)
    RETURNS TABLE (drug_code integer, brand_name text, drug_identification_number text,
                   listing_seq_no integer, tradename text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_column
DECLARE
    wanted text := lower(btrim(check_length(search_text, 200, 'ingredient'))) COLLATE "C";
BEGIN
    IF check_drug_kind(kind) = 1 THEN
        RETURN QUERY
        SELECT d.drug_code, d.brand_name, d.drug_identification_number, NULL::integer, NULL::text
        FROM dpd_drug d
        WHERE d.drug_code IN (SELECT i.drug_code FROM dpd_ingredient i
                              WHERE lower(i.ingredient) COLLATE "C" >= wanted
                                AND lower(i.ingredient) COLLATE "C" < prefix_end(wanted))
        ORDER BY lower(d.brand_name) COLLATE "C", d.drug_code
        LIMIT drug_search_limit();
    ELSE
        RETURN QUERY
        SELECT NULL::integer, NULL::text, NULL::text, l.listing_seq_no, l.tradename
        FROM ndc_listing l
        WHERE l.listing_seq_no IN (SELECT f.listing_seq_no FROM ndc_formulation f
                                   WHERE lower(f.ingredient_name) COLLATE "C" >= wanted
                                     AND lower(f.ingredient_name) COLLATE "C" < prefix_end(wanted))
        ORDER BY lower(l.tradename) COLLATE "C", l.listing_seq_no
        LIMIT drug_search_limit();
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_drugs_search_by_ingredient(text, integer) TO quillchart_medical;

-- The product key as the tables hold it; null when it is not a number.
CREATE FUNCTION drug_key_number(key text) RETURNS integer
    LANGUAGE sql IMMUTABLE
    SET search_path = quillchart, pg_temp
AS $$
    SELECT CASE WHEN btrim(key) ~ '^[0-9]{1,9}$' THEN btrim(key)::integer END
$$;

CREATE FUNCTION sp_drugs_get_ingredients_info(product_key text, kind integer)
    RETURNS TABLE (ingredient text, ingredient_name text, strength text, strength_unit text,
                   _unit text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_column
DECLARE
    product integer := drug_key_number(check_length(product_key, 20, 'drug key'));
BEGIN
    IF check_drug_kind(kind) = 1 THEN
        RETURN QUERY
        SELECT i.ingredient, NULL::text, i.strength, i.strength_unit, NULL::text
        FROM dpd_ingredient i WHERE i.drug_code = product
        ORDER BY i.ingredient;
    ELSE
        RETURN QUERY
        SELECT NULL::text, f.ingredient_name, f.strength, NULL::text, f.unit
        FROM ndc_formulation f WHERE f.listing_seq_no = product
        ORDER BY f.ingredient_name;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_drugs_get_ingredients_info(text, integer) TO quillchart_medical;

CREATE FUNCTION sp_drugs_get_package_info(product_key text, kind integer)
    RETURNS TABLE (package_size text, package_size_unit text, package_type text,
                   product_information text, packsize text, packtype text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_column
DECLARE
    product integer := drug_key_number(check_length(product_key, 20, 'drug key'));
BEGIN
    IF check_drug_kind(kind) = 1 THEN
        RETURN QUERY
        SELECT p.package_size, p.package_size_unit, p.package_type, p.product_information,
               NULL::text, NULL::text
        FROM dpd_package p WHERE p.drug_code = product
        ORDER BY p.package_type, p.package_size;
    ELSE
        RETURN QUERY
        SELECT NULL::text, NULL::text, NULL::text, NULL::text, p.packsize, p.packtype
        FROM ndc_package p WHERE p.listing_seq_no = product
        ORDER BY p.pkgcode, p.packsize;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_drugs_get_package_info(text, integer) TO quillchart_medical;

-- The common list of a kind, by name; entries whose product a newer extract dropped stay
-- out of sight until it comes back.
CREATE FUNCTION sp_drugs_load_common_drug(kind integer)
    RETURNS TABLE (drug_code integer, brand_name text, drug_identification_number text,
                   listing_seq_no integer, tradename text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_column
BEGIN
    IF check_drug_kind(kind) = 1 THEN
        RETURN QUERY
        SELECT d.drug_code, d.brand_name, d.drug_identification_number, NULL::integer, NULL::text
        FROM table_common_drugs c JOIN dpd_drug d ON d.drug_code = drug_key_number(c.drug_key)
        WHERE c.kind = 1
        ORDER BY lower(d.brand_name), d.drug_code;
    ELSE
        RETURN QUERY
        SELECT NULL::integer, NULL::text, NULL::text, l.listing_seq_no, l.tradename
        FROM table_common_drugs c
        JOIN ndc_listing l ON l.listing_seq_no = drug_key_number(c.drug_key)
        WHERE c.kind = 2
        ORDER BY lower(l.tradename), l.listing_seq_no;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_drugs_load_common_drug(integer) TO quillchart_medical;

-- Adds a product of the database to the common list; a product already there stays once.
CREATE FUNCTION sp_drugs_add_common_drug(kind integer, product_key text) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
DECLARE
    product integer := drug_key_number(check_length(product_key, 20, 'drug key'));
BEGIN
    IF check_drug_kind(kind) = 1 THEN
        PERFORM 1 FROM dpd_drug d WHERE d.drug_code = product;
    ELSE
        PERFORM 1 FROM ndc_listing l WHERE l.listing_seq_no = product;
    END IF;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'The drug was not found in the database.';
    END IF;
    INSERT INTO table_common_drugs (kind, drug_key) VALUES (kind, product::text)
    ON CONFLICT DO NOTHING;
END
$$;
GRANT EXECUTE ON FUNCTION sp_drugs_add_common_drug(integer, text) TO quillchart_medical;

-- Named as the programs call it.
CREATE FUNCTION sp_drugs_del_common_durg(kind integer, product_key text) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
#variable_conflict use_variable
BEGIN
    DELETE FROM table_common_drugs c
    WHERE c.kind = check_drug_kind(kind)
      AND c.drug_key = drug_key_number(check_length(product_key, 20, 'drug key'))::text;
END
$$;
GRANT EXECUTE ON FUNCTION sp_drugs_del_common_durg(integer, text) TO quillchart_medical;

-- The first words of the product names of a kind, each once: what a handwritten drug name
-- is read against.
CREATE FUNCTION sp_drugs_select_name_words(kind integer) RETURNS TABLE (word text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path = quillchart, pg_temp
AS $$
BEGIN
    IF check_drug_kind(kind) = 1 THEN
        RETURN QUERY
        SELECT DISTINCT split_part(btrim(d.brand_name), ' ', 1) FROM dpd_drug d
        WHERE btrim(d.brand_name) <> '' ORDER BY 1;
    ELSE
        RETURN QUERY
        SELECT DISTINCT split_part(btrim(l.tradename), ' ', 1) FROM ndc_listing l
        WHERE btrim(l.tradename) <> '' ORDER BY 1;
    END IF;
END
$$;
GRANT EXECUTE ON FUNCTION sp_drugs_select_name_words(integer) TO quillchart_medical;
