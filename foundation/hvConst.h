#pragma once

#include <foundation/qvExceptions.h>

#include <QString>

// Raised by the product layout's upload-path functions (hvFilesAndURLs).
QV_DECLARE_EXCEPTION(EhvConst, EqvException)

// The server's object types, numbered from 1. The identifier is what the
// server protocol and the local cache use; the caption is what lists show.
constexpr int SqlObjectTypeCount = 91;

// The identifier of object type aIndex (1 is "query", 47 "rasterimage");
// empty for 0. Raises ERangeError below 0 or above SqlObjectTypeCount.
QString SqlObjectTypeName(int aIndex);
// The caption of object type aIndex ("Query - General"); the same range
// rules as SqlObjectTypeName.
QString SqlObjectTypeCaption(int aIndex);
