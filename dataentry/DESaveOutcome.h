#pragma once

class TqvXmlDocument;

// What the server holds after a save or delete whose reply never arrived
// (the connection was cut, the reply was unreadable): found by loading the
// same record again and comparing it with what was sent.
enum class TDESaveOutcome {
  Stored,     // the server holds what was sent (a deleted record is gone)
  NotStored,  // the server's record is still the one that was loaded
  Changed,    // neither: changed meanwhile by someone else, or stored in a
              // form of the server's own; nothing can be told for sure
};

// aSent: the definition document sent to SaveDERecord (its write flags and
// values, and the checksum of the record as it was loaded); aStored: the
// server's answer to LoadDERecord for the same keys. Compared are the
// database values of the fields of every location that was written, and
// for each location whether the server holds a row (a location not written
// is deleted by the save).
TDESaveOutcome DESaveOutcome(const TqvXmlDocument& aSent, const TqvXmlDocument& aStored);
