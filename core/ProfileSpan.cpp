/*
 * Starts null, so spans do nothing until a recorder installs itself.
 */
#include "core/ProfileSpan.h"

ProfileSink* TheProfileSink = nullptr;
