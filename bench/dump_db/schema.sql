-- The tables of the dump bench database: many small rows, as a journal or a ledger has them, a table of
-- wider rows and one of text blobs. No indices beyond the keys: the dump and the engine's backup read
-- the data pages, and index pages would only make the file larger.
SET SQL DIALECT 3;
CREATE DATABASE '@DB@' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;

CREATE SEQUENCE EVENT_ID;
CREATE SEQUENCE ACCOUNT_ID;
CREATE SEQUENCE NOTE_ID;

-- Ten small columns of every common kind.
CREATE TABLE EVENTS (
    ID INTEGER NOT NULL,
    KIND SMALLINT,
    ACCOUNT_ID INTEGER,
    SERIAL BIGINT,
    HAPPENED DATE,
    AT_TIME TIME,
    LOGGED TIMESTAMP,
    AMOUNT NUMERIC(9,2),
    CODE VARCHAR(12),
    FLAGS CHAR(4)
);

CREATE TABLE ACCOUNTS (
    ID INTEGER NOT NULL,
    NAME VARCHAR(60),
    CITY VARCHAR(30),
    BALANCE NUMERIC(15,2),
    OPENED DATE,
    RATE DOUBLE PRECISION,
    ACTIVE BOOLEAN,
    IBAN CHAR(22)
);

CREATE TABLE NOTES (
    ID INTEGER NOT NULL,
    TITLE VARCHAR(80),
    BODY BLOB SUB_TYPE TEXT
);
COMMIT;
