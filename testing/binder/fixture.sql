-- The junction binder's test data, for SQLite and PostgreSQL alike: one
-- statement per ";" at a line end. Streets 12/13 spell 7/8 in another case;
-- 20-22 are one name three times; node 105 repeats the name of 104 and
-- node 106 has no streets. Streets 9/15 spell one name twice, and 15 is
-- referenced through a key checked only at COMMIT (street_notes), 13 through
-- one checked at once (street_refs). streets_dups repeats street 5 and holds
-- unnamed streets; rows45 counts from 1 to 45.
CREATE TABLE streets (street_id INTEGER NOT NULL PRIMARY KEY, street_name VARCHAR(60) NOT NULL);
CREATE TABLE crashes (
  case_id VARCHAR(20) NOT NULL PRIMARY KEY,
  crash_date TIMESTAMP,
  node_id INTEGER,
  primary_street VARCHAR(60),
  cross_street VARCHAR(60),
  primary_street_id INTEGER,
  cross_street_id INTEGER,
  dir1 VARCHAR(4),
  dir2 VARCHAR(4));
CREATE TABLE crash_nodes (case_id VARCHAR(20) NOT NULL PRIMARY KEY, node_id INTEGER);
CREATE TABLE gis_nodes (node_id INTEGER, node_name VARCHAR(120), streets VARCHAR(200));
CREATE TABLE street_refs (ref_id INTEGER NOT NULL PRIMARY KEY, street_id INTEGER NOT NULL REFERENCES streets (street_id));
CREATE TABLE street_notes (
  note_id INTEGER NOT NULL PRIMARY KEY,
  street_id INTEGER NOT NULL REFERENCES streets (street_id) DEFERRABLE INITIALLY DEFERRED);
INSERT INTO streets VALUES (1, 'MAIN ST');
INSERT INTO streets VALUES (2, 'N MAIN ST');
INSERT INTO streets VALUES (3, '1ST AVE');
INSERT INTO streets VALUES (4, 'O''NEIL ST');
INSERT INTO streets VALUES (5, 'OAK AVE');
INSERT INTO streets VALUES (7, 'ELM ST');
INSERT INTO streets VALUES (12, 'Elm St');
INSERT INTO streets VALUES (8, 'CEDAR LN');
INSERT INTO streets VALUES (13, 'Cedar Ln');
INSERT INTO streets VALUES (20, 'PINE RD');
INSERT INTO streets VALUES (21, 'PINE RD');
INSERT INTO streets VALUES (22, 'PINE RD');
INSERT INTO streets VALUES (30, 'A & B RD');
INSERT INTO streets VALUES (31, 'MAINLAND RD');
INSERT INTO streets VALUES (40, 'DOMAIN ST');
INSERT INTO streets VALUES (50, 'ZZ');
INSERT INTO streets VALUES (9, 'ASH WAY');
INSERT INTO streets VALUES (15, 'Ash Way');
INSERT INTO street_refs VALUES (1, 13);
INSERT INTO street_notes VALUES (1, 15);
CREATE VIEW streets_dups AS
SELECT street_id, street_name FROM streets WHERE street_id IN (1, 5)
UNION ALL SELECT street_id, street_name FROM streets WHERE street_id = 5
UNION ALL SELECT 70, CAST(NULL AS VARCHAR(60)) FROM streets WHERE street_id = 1
UNION ALL SELECT 71, CAST(NULL AS VARCHAR(60)) FROM streets WHERE street_id = 1
UNION ALL SELECT 72, '' FROM streets WHERE street_id = 1;
CREATE VIEW rows45 AS WITH RECURSIVE r (n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 45) SELECT n FROM r;
INSERT INTO gis_nodes VALUES (100, 'N MAIN ST / 1ST AVE', 'N MAIN ST / 1ST AVE');
INSERT INTO gis_nodes VALUES (101, 'O''NEIL ST / OAK AVE', 'O''NEIL ST / OAK AVE');
INSERT INTO gis_nodes VALUES (102, 'MAINLAND RD / OAK AVE', 'MAINLAND RD / OAK AVE');
INSERT INTO gis_nodes VALUES (103, 'MAIN ST / OAK AVE', 'MAIN ST / OAK AVE');
INSERT INTO gis_nodes VALUES (104, 'ELM ST / CEDAR LN', 'ELM ST / CEDAR LN');
INSERT INTO gis_nodes VALUES (105, 'ELM ST / CEDAR LN', 'PINE RD / A & B RD');
INSERT INTO gis_nodes VALUES (106, 'DOMAIN ST', '');
INSERT INTO gis_nodes VALUES (107, 'ZZZ ST / 1ST AVE', 'ZZZ ST / 1ST AVE');
INSERT INTO crashes VALUES ('C-01', '2024-01-05 08:00:00', NULL, 'MAIN ST', '1ST AVE', 1, 3, 'N', 'E');
INSERT INTO crashes VALUES ('C-02', '2024-01-06 09:30:00', NULL, '1ST AVE', 'MAIN ST', 3, 1, 'E', 'N');
INSERT INTO crashes VALUES ('C-03', '2024-02-01 12:00:00', 100, 'MAIN ST', '1ST AVE', 1, 3, 'S', 'W');
INSERT INTO crashes VALUES ('C-04', '2024-02-02 13:00:00', 100, 'N MAIN ST', '1ST AVE', 2, 3, 'N', 'W');
INSERT INTO crashes VALUES ('C-O''1', '2024-03-01 07:15:00', NULL, 'O''NEIL ST', 'OAK AVE', 4, 5, 'E', 'S');
INSERT INTO crashes VALUES ('C-06', '2024-03-02 18:45:00', NULL, 'OAK AVE', 'O''NEIL ST', 5, 4, 'W', 'N');
INSERT INTO crashes VALUES ('C-07', '2024-03-03 10:00:00', NULL, 'MAIN ST', 'OAK AVE', 1, 5, 'N', 'E');
INSERT INTO crashes VALUES ('C-08', '2024-04-01 11:00:00', NULL, 'A & B RD', 'PINE RD', 30, 20, 'S', 'E');
INSERT INTO crashes VALUES ('C-09', '2024-04-02 16:00:00', NULL, 'PINE RD', 'A & B RD', 20, 30, 'E', 'S');
INSERT INTO crashes VALUES ('C-10', '2024-05-01 08:20:00', NULL, 'Elm St', 'Cedar Ln', 12, 13, 'N', 'W');
INSERT INTO crashes VALUES ('C-11', '2024-05-02 09:20:00', 104, 'ELM ST', 'CEDAR LN', 7, 8, 'S', 'E');
INSERT INTO crashes VALUES ('C-12', '2024-05-03 10:20:00', NULL, 'Elm St', 'CEDAR LN', 12, 8, 'W', 'N');
INSERT INTO crashes VALUES ('C-13', '2024-06-01 14:00:00', NULL, 'DOMAIN ST', 'OAK AVE', 40, 5, 'E', 'W');
INSERT INTO crashes VALUES ('C-14', '2024-06-02 15:00:00', NULL, 'ZZ', '1ST AVE', 50, 3, 'N', 'S');
INSERT INTO crashes VALUES ('C-15', '2024-06-03 17:00:00', 102, 'MAINLAND RD', 'OAK AVE', 31, 5, 'S', 'N');
INSERT INTO crash_nodes VALUES ('C-03', 100);
INSERT INTO crash_nodes VALUES ('C-04', 100);
INSERT INTO crash_nodes VALUES ('C-11', 104);
INSERT INTO crash_nodes VALUES ('C-15', 102);
