-- Velmora catalogue: creation script.
-- Run statement by statement into a new, empty database (after USE). The text is
-- Windows-1251. No engine is named: the server's default engine is used.

ALTER DATABASE CHARACTER SET cp1251 COLLATE cp1251_general_ci;

-- One row per catalogued act. `id` must stay the first column and `caption` the second.
-- The address parts are never NULL: a document entered without one is listed,
-- and found, under the empty value in the fund tree.
CREATE TABLE documents (
  id          INT NOT NULL AUTO_INCREMENT,
  caption     TEXT,
  fnum        VARCHAR(50) NOT NULL DEFAULT '',
  onum        VARCHAR(50) NOT NULL DEFAULT '',
  dnum        VARCHAR(50) NOT NULL DEFAULT '',
  list        INT NOT NULL DEFAULT 0,
  list_nums   VARCHAR(100),
  fond_id     INT NOT NULL DEFAULT 0,
  opis_id     INT NOT NULL DEFAULT 0,
  unit_id     INT NOT NULL DEFAULT 0,
  num         VARCHAR(50),
  num_int     INT NOT NULL DEFAULT 0,
  doc_date    DATE,
  year        INT NOT NULL DEFAULT 0,
  month       INT NOT NULL DEFAULT 0,
  day         INT NOT NULL DEFAULT 0,
  custom_date VARCHAR(10) NOT NULL DEFAULT '',
  date_func   CHAR(1),
  media_type  INT NOT NULL DEFAULT 1,
  doctype     INT,
  authority   INT,
  paragraph   VARCHAR(50),
  access      TINYINT(1) NOT NULL DEFAULT 0,
  topic_list  TEXT,
  file        TINYINT(1) NOT NULL DEFAULT 0,
  date_scan   DATETIME,
  date_added  DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  annotation  TEXT,
  author      VARCHAR(255),
  location    VARCHAR(255),
  notes       TEXT,
  PRIMARY KEY (id),
  KEY documents_address (fnum, onum, dnum),
  KEY documents_fond_order (fond_id, fnum),
  KEY documents_opis_order (opis_id, unit_id, dnum, list),
  KEY documents_unit_order (unit_id, dnum, list),
  KEY documents_year (year),
  KEY documents_date_added (date_added)
) DEFAULT CHARSET=cp1251;

-- Electronic copies: a JPEG page with its thumbnail (format 1), or a file as is
-- with its extension in `thumb` (format 0).
CREATE TABLE photos (
  id      INT NOT NULL AUTO_INCREMENT,
  doc_id  INT NOT NULL,
  image   LONGBLOB,
  thumb   MEDIUMBLOB,
  format  TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (id),
  KEY photos_doc (doc_id)
) DEFAULT CHARSET=cp1251;

-- At most one row per document. The two texts that a new row starts empty are the
-- third and fourth columns.
CREATE TABLE content (
  doc_id      INT NOT NULL,
  summary     TEXT,
  content     MEDIUMTEXT,
  content_rtf LONGTEXT,
  PRIMARY KEY (doc_id)
) DEFAULT CHARSET=cp1251;

-- The rubricator: one top topic (parent_id 0), everything else below it.
CREATE TABLE topics (
  id        INT NOT NULL AUTO_INCREMENT,
  topic     VARCHAR(255) NOT NULL DEFAULT '',
  parent_id INT NOT NULL DEFAULT 0,
  PRIMARY KEY (id),
  KEY topics_parent (parent_id)
) DEFAULT CHARSET=cp1251;

CREATE TABLE settings (
  name  VARCHAR(64) NOT NULL,
  value TEXT,
  PRIMARY KEY (name)
) DEFAULT CHARSET=cp1251;

CREATE TABLE publications (
  id          INT NOT NULL AUTO_INCREMENT,
  doc_id      INT NOT NULL,
  description TEXT,
  PRIMARY KEY (id),
  KEY publications_doc (doc_id)
) DEFAULT CHARSET=cp1251;

-- Reference books. The program edits them through the views, which are plain
-- single-table views and so accept inserts, updates and deletes.
CREATE TABLE authorities (
  id             INT NOT NULL AUTO_INCREMENT,
  authority_name VARCHAR(255) NOT NULL DEFAULT '',
  PRIMARY KEY (id)
) DEFAULT CHARSET=cp1251;

CREATE TABLE doctypes (
  id           INT NOT NULL AUTO_INCREMENT,
  doctype_name VARCHAR(100) NOT NULL DEFAULT '',
  PRIMARY KEY (id)
) DEFAULT CHARSET=cp1251;

CREATE VIEW v_authority AS SELECT id, authority_name FROM authorities;
CREATE VIEW v_doctype AS SELECT id, doctype_name FROM doctypes;

INSERT INTO doctypes (id, doctype_name) VALUES
  (1, 'Постановление'),
  (2, 'Приказ'),
  (3, 'Распоряжение'),
  (4, 'Решение'),
  (5, 'Протокол'),
  (6, 'Сканированный документ');

INSERT INTO authorities (authority_name) VALUES
  ('Губернский исполнительный комитет'),
  ('Городской совет'),
  ('Городская управа'),
  ('Администрация области');

INSERT INTO topics (topic, parent_id) VALUES ('Рубрикатор', 0);

-- An empty password: the catalogue opens without a login.
INSERT INTO settings (name, value) VALUES ('password', '');
