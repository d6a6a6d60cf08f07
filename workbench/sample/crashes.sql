-- The demo database of the query workbench: the sample county's streets,
-- crashes and lookup values (the same data the fake server serves), in SQL
-- that both SQLite and PostgreSQL take.

CREATE TABLE streets (
  StreetId INTEGER NOT NULL PRIMARY KEY,
  StreetName VARCHAR(40) NOT NULL,
  Suffix VARCHAR(8),
  Town VARCHAR(40),
  Section VARCHAR(20),
  SpeedLimit INTEGER,
  Lanes INTEGER,
  Surface INTEGER,
  OneWay CHAR(1),
  LastInspected DATE,
  Notes VARCHAR(200)
);

CREATE TABLE crashes (
  CaseNumber VARCHAR(20) NOT NULL PRIMARY KEY,
  CrashDate DATE NOT NULL,
  CrashTime TIME,
  Severity INTEGER,
  Weather VARCHAR(4),
  Vehicles INTEGER,
  Injured CHAR(1),
  DistanceFeet INTEGER,
  PrimaryStreet INTEGER,
  CrossStreet INTEGER,
  NodeNumber INTEGER,
  Officer VARCHAR(60),
  Narrative VARCHAR(400)
);

CREATE TABLE lookups (
  Field VARCHAR(20) NOT NULL,
  Code VARCHAR(10) NOT NULL,
  Description VARCHAR(60) NOT NULL,
  PRIMARY KEY (Field, Code)
);

INSERT INTO streets VALUES (101, 'Main', 'ST', 'Velmor', 'East', 25, 2, 1, 'N', '2023-05-14', 'Resurfaced 2021 between 1st and 3rd Ave.');
INSERT INTO streets VALUES (102, 'Main', 'ST', 'Velmor', 'West', 25, 2, 1, 'N', '2023-05-14', NULL);
INSERT INTO streets VALUES (103, '1st', 'AVE', 'Velmor', NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO streets VALUES (104, '2nd', 'AVE', 'Velmor', NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO streets VALUES (105, '3rd', 'AVE', 'Velmor', NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO streets VALUES (106, 'Oak', 'ST', 'Velmor', NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO streets VALUES (107, 'Elm', 'ST', 'Velmor', NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO streets VALUES (108, 'Harbor', 'RD', 'Velmor', NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO streets VALUES (109, 'Mill', 'RD', 'Velmor', NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO streets VALUES (110, 'State Hwy 12', 'HWY', 'Velmor', NULL, 55, 4, 2, 'N', '2023-09-02', 'State maintained; county inventory only.');
INSERT INTO streets VALUES (111, 'Highway', '12', 'Velmor', NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO streets VALUES (112, 'Lakeshore', 'DR', 'Velmor', NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO streets VALUES (113, 'County Road 7', 'RD', 'Brinsley', NULL, 45, 2, 3, 'N', '2022-06-20', 'Gravel north of Church St.');
INSERT INTO streets VALUES (114, 'Old Mill', 'RD', 'Velmor', NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO streets VALUES (115, 'Church', 'ST', 'Brinsley', NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO streets VALUES (116, 'Market', 'ST', 'Velmor', NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO streets VALUES (117, 'Pine', 'LN', 'Velmor', NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO streets VALUES (118, 'Riverside', 'DR', 'Velmor', NULL, NULL, NULL, NULL, NULL, NULL, NULL);

INSERT INTO crashes VALUES ('2024-000101', '2024-01-08', '07:42:00', 5, 'SN', 2, 'N', 40, 101, 103, 1002, 'Dep. K. Marsh', 'Rear-end collision at the signal in light snow; both vehicles driven away.');
INSERT INTO crashes VALUES ('2024-000117', '2024-02-02', '17:45:00', 3, 'RN', 2, 'Y', 0, 101, 104, 1003, 'Sgt. R. Alvarez', 'Left-turning vehicle struck by oncoming traffic; one passenger treated at the scene.');
INSERT INTO crashes VALUES ('2024-000123', '2024-02-19', '23:10:00', 2, 'FG', 1, 'Y', 850, 110, 109, 1011, 'Dep. T. Okafor', 'Single vehicle left the roadway in fog and struck a utility pole.');
INSERT INTO crashes VALUES ('2024-000131', '2024-03-03', '12:05:00', 4, 'CL', 3, 'Y', 15, 116, 102, 1013, 'Dep. K. Marsh', 'Chain collision while traffic slowed for a delivery truck.');
INSERT INTO crashes VALUES ('2024-000140', '2024-03-21', '06:30:00', 1, 'CD', 2, 'Y', 1200, 113, 110, 1017, 'Sgt. R. Alvarez', 'Head-on collision on County Road 7 north of the highway junction.');
INSERT INTO crashes VALUES ('2024-000152', '2024-04-09', '15:55:00', 5, 'CL', 2, 'N', 25, 106, 104, 1006, 'Dep. L. Brandt', 'Parking-lot exit collision; minor damage to both vehicles.');

INSERT INTO lookups VALUES ('Severity', '1', 'Fatal');
INSERT INTO lookups VALUES ('Severity', '2', 'Serious injury');
INSERT INTO lookups VALUES ('Severity', '3', 'Minor injury');
INSERT INTO lookups VALUES ('Severity', '4', 'Possible injury');
INSERT INTO lookups VALUES ('Severity', '5', 'Property damage only');
INSERT INTO lookups VALUES ('Weather', 'CL', 'Clear');
INSERT INTO lookups VALUES ('Weather', 'CD', 'Cloudy');
INSERT INTO lookups VALUES ('Weather', 'RN', 'Rain');
INSERT INTO lookups VALUES ('Weather', 'SN', 'Snow');
INSERT INTO lookups VALUES ('Weather', 'FG', 'Fog');
INSERT INTO lookups VALUES ('Weather', 'WD', 'Severe crosswind');
INSERT INTO lookups VALUES ('Weather', 'OT', 'Other');
INSERT INTO lookups VALUES ('StreetSuffix', 'ST', 'Street');
INSERT INTO lookups VALUES ('StreetSuffix', 'AVE', 'Avenue');
INSERT INTO lookups VALUES ('StreetSuffix', 'RD', 'Road');
INSERT INTO lookups VALUES ('StreetSuffix', 'DR', 'Drive');
INSERT INTO lookups VALUES ('StreetSuffix', 'LN', 'Lane');
INSERT INTO lookups VALUES ('StreetSuffix', 'HWY', 'Highway');
INSERT INTO lookups VALUES ('Surface', '1', 'Asphalt');
INSERT INTO lookups VALUES ('Surface', '2', 'Concrete');
INSERT INTO lookups VALUES ('Surface', '3', 'Gravel');
INSERT INTO lookups VALUES ('Surface', '4', 'Dirt');
INSERT INTO lookups VALUES ('Surface', '5', 'Brick');

-- One line per crash with its streets and codes spelled out.
CREATE VIEW crash_list AS
SELECT c.CaseNumber, c.CrashDate, c.CrashTime,
       sev.Description AS SeverityText, wx.Description AS WeatherText,
       p.StreetName AS PrimaryStreetName, x.StreetName AS CrossStreetName,
       c.Vehicles, c.Injured, c.Officer
  FROM crashes c
  LEFT JOIN streets p ON p.StreetId = c.PrimaryStreet
  LEFT JOIN streets x ON x.StreetId = c.CrossStreet
  LEFT JOIN lookups sev ON sev.Field = 'Severity' AND sev.Code = CAST(c.Severity AS VARCHAR(10))
  LEFT JOIN lookups wx ON wx.Field = 'Weather' AND wx.Code = c.Weather;
