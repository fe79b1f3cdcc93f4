-- The database the program ships: the current schema, no rows but the options row.
-- Text columns compare without regard to case (the program registers a Unicode-aware NOCASE).
CREATE TABLE Canales (
    Canal INTEGER NOT NULL PRIMARY KEY,
    Nombre TEXT(50) COLLATE NOCASE,
    MaxMen INTEGER,
    Host TEXT(255) COLLATE NOCASE,
    Puerto INTEGER,
    Usuario TEXT(50) COLLATE NOCASE,
    Clave TEXT(255) COLLATE NOCASE,
    Saldo DOUBLE,
    Principal INTEGER DEFAULT 0,
    Remitente TEXT(16) COLLATE NOCASE,
    remopc BYTE DEFAULT 0,
    tini TEXT(50) COLLATE NOCASE,
    tfin TEXT(50) COLLATE NOCASE,
    imptextos BYTE DEFAULT 0,
    Movil TEXT(16) COLLATE NOCASE
);

CREATE TABLE Abonados (
    Codigo TEXT(50) COLLATE NOCASE NOT NULL PRIMARY KEY,
    Alias TEXT(100) COLLATE NOCASE,
    Comentario TEXT(100) COLLATE NOCASE,
    Canal INTEGER
);
CREATE INDEX Abonados_Alias ON Abonados (Alias);

CREATE TABLE Grupos (
    Grupo INTEGER NOT NULL PRIMARY KEY,
    Nombre TEXT(50) COLLATE NOCASE
);

CREATE TABLE AboGrup (
    Abonado TEXT(50) COLLATE NOCASE NOT NULL,
    Grupo INTEGER NOT NULL,
    PRIMARY KEY (Abonado, Grupo)
);
CREATE INDEX AboGrup_Grupo ON AboGrup (Grupo);

CREATE TABLE envios (
    Id INTEGER PRIMARY KEY AUTOINCREMENT,
    Registro DATETIME,
    Canal INTEGER,
    Abonado TEXT(50) COLLATE NOCASE,
    Mensaje TEXT COLLATE NOCASE,
    intento INTEGER,
    -- 0 typed or programmed, 1 imported, 2 sent again from the history: which of them get the
    -- account's start and end texts around them when they are sent.
    Procedencia INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX envios_Canal ON envios (Canal);

CREATE TABLE HEnvios (
    Abonado TEXT(50) COLLATE NOCASE,
    Registro DATETIME,
    Mensaje TEXT COLLATE NOCASE,
    Resultado TEXT COLLATE NOCASE,
    Canal INTEGER,
    crem TEXT(50) COLLATE NOCASE
);
CREATE INDEX HEnvios_Registro ON HEnvios (Registro);

CREATE TABLE MenPro (
    Mensaje INTEGER NOT NULL PRIMARY KEY,
    Texto TEXT(160) COLLATE NOCASE
);

CREATE TABLE Automaticos (
    Codigo INTEGER NOT NULL PRIMARY KEY,
    Nombre TEXT(100) COLLATE NOCASE,
    TareaProgramada BIT,
    Hora DATETIME,
    Periodicidad SMALLINT,
    FechaIni DATETIME,
    FechaFin DATETIME,
    Cada SMALLINT,
    DiasSemana BYTE,
    MensualEsDia BIT,
    MensualDiaMes BYTE,
    MensualNumSemana BYTE,
    MensualDiaSemana BYTE,
    AnualDia BYTE,
    AnualMes BYTE,
    UltimaTarea DATETIME
);

CREATE TABLE AboAuto (
    id_AboAuto INTEGER PRIMARY KEY AUTOINCREMENT,
    Automatico INTEGER,
    Abonado TEXT(50) COLLATE NOCASE,
    Mensaje TEXT COLLATE NOCASE
);
CREATE INDEX AboAuto_Automatico ON AboAuto (Automatico);

CREATE TABLE opciones (
    id LONG DEFAULT 1 PRIMARY KEY,
    maxlote INTEGER DEFAULT 50,
    solocontactos BYTE DEFAULT 0,
    imgfondo TEXT(255) COLLATE NOCASE
);
INSERT INTO opciones (id, maxlote, solocontactos, imgfondo) VALUES (1, 50, 0, '');

-- The parts of a long outbox message the platform has taken, with the text they were cut from:
-- a refused part goes again with the same text, an accepted one never does. A row leaves with
-- its outbox message, however that leaves.
CREATE TABLE EnviosPartes (
    Id INTEGER NOT NULL,
    Parte INTEGER NOT NULL,
    Texto TEXT,
    PRIMARY KEY (Id, Parte)
);
CREATE TRIGGER envios_partes AFTER DELETE ON envios
BEGIN
    DELETE FROM EnviosPartes WHERE Id = old.Id;
END;

-- Outbox messages taken back for change, with the parts of them already sent, while the send
-- window holds them: out of every batch, and back in the outbox when the window lets them go, or
-- when the database next opens after a program ended holding them.
CREATE TABLE EnviosRetirados (
    Id INTEGER NOT NULL PRIMARY KEY,
    Registro DATETIME,
    Canal INTEGER,
    Abonado TEXT(50) COLLATE NOCASE,
    Mensaje TEXT COLLATE NOCASE,
    intento INTEGER,
    Procedencia INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE PartesRetiradas (
    Id INTEGER NOT NULL,
    Parte INTEGER NOT NULL,
    Texto TEXT,
    PRIMARY KEY (Id, Parte)
);

-- Exchange files whose lines are stored but whose source is not yet gone: written in the
-- import's own transaction, so that a kill between the two steps never imports a file twice.
CREATE TABLE Importaciones (
    Copia TEXT NOT NULL PRIMARY KEY,
    Origen TEXT,
    Huella TEXT,
    Registro DATETIME
);

-- Imports under way: their working file (the exchange file renamed away, or the copy of a file
-- chosen by hand), how they read it, and how far their lines are stored, written with each
-- short transaction of lines, so that a kill resumes every import where it stopped.
CREATE TABLE ImportacionesEnCurso (
    Copia TEXT NOT NULL PRIMARY KEY,
    Origen TEXT,
    Intercambio INTEGER,
    Contactos INTEGER,
    Agregar INTEGER,
    Lista INTEGER,
    Utf8 INTEGER,
    FinCR INTEGER,
    Posicion INTEGER,
    Lineas INTEGER,
    Importados INTEGER,
    Registro DATETIME
);

-- Who this database is: a random identity made the first time the program asks for it (so that
-- every copy of this file gets its own), named by the reply the program keeps on disk until the
-- database holds it, so that a kept reply is applied to its own database only.
CREATE TABLE Identidad (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    Uuid TEXT NOT NULL
);

-- The kept replies already applied: a kill between the commit and the removal of the kept file
-- must not apply one twice.
CREATE TABLE RespuestasAplicadas (
    Id TEXT NOT NULL PRIMARY KEY
);

-- The name of this file its password key was last found beside (the key file travels beside
-- the database, never in it): a program opening the file under another name finds it there.
CREATE TABLE UbicacionClave (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    Ruta TEXT NOT NULL
);
