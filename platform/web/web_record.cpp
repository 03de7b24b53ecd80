// web_record.cpp: the browser records nothing; the command line's recording
// options name no output it can write, so --record is refused as unknown.
#include "record_writer.h"

record_kind record_kind_of(const char*)
{
    return RECORD_UNKNOWN;
}
