-- Settings of one workstation (client) or of the server (account sets, connection settings).
CREATE TABLE systemset (
  id      INTEGER,
  mkey    TEXT,
  name    TEXT,
  f_value TEXT,
  f_param TEXT
);
CREATE INDEX systemset_key ON systemset (mkey, name COLLATE NOCASE);
