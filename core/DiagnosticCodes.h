// The stable codes of findings (core/Diagnostic.h): one row per kind of
// mistake, with what it means, an example of the message and the fix. The
// manual's page on reading lumo's messages is generated from this table
// (`lumo reference` prints it), so a new code is documented where it is made.
#pragma once

#include <cstddef>

#include "core/Diagnostic.h"

struct DiagnosticCode {
    const char* code;
    Severity severity;
    const char* meaning;  // what the finding says, in one sentence
    const char* example;  // a message as lumo prints it
    const char* fix;      // what the author does about it
};

namespace DiagnosticCodes {
inline constexpr const char* kJsonSyntax = "json-syntax";
inline constexpr const char* kNotUtf8 = "not-utf8";
inline constexpr const char* kNoNodes = "no-nodes";
inline constexpr const char* kNoDocument = "no-document";
inline constexpr const char* kBadEntry = "bad-entry";
inline constexpr const char* kDuplicateId = "duplicate-id";
inline constexpr const char* kUnknownClass = "unknown-class";
inline constexpr const char* kUnknownSlot = "unknown-slot";
inline constexpr const char* kMultiSingleMismatch = "multi-single-mismatch";
inline constexpr const char* kBadMember = "bad-member";
inline constexpr const char* kBadValue = "bad-value";
inline constexpr const char* kBadDefault = "bad-default";
inline constexpr const char* kBadSplineKey = "bad-spline-key";
inline constexpr const char* kBadTexture = "bad-texture";
inline constexpr const char* kBadMesh = "bad-mesh";
inline constexpr const char* kStubSource = "stub-source";
inline constexpr const char* kMissingDefault = "missing-default";
inline constexpr const char* kNoSuchNode = "no-such-node";
inline constexpr const char* kSkippedNode = "skipped-node";
inline constexpr const char* kCycle = "cycle";
inline constexpr const char* kConnectionDropped = "connection-dropped";
inline constexpr const char* kUnknownGlobal = "unknown-global";
inline constexpr const char* kShaderCompile = "shader-compile";
inline constexpr const char* kShaderWarning = "shader-warning";
inline constexpr const char* kPassBuild = "pass-build";
inline constexpr const char* kUnfedParameter = "unfed-parameter";
inline constexpr const char* kNoStubFolder = "no-stub-folder";
inline constexpr const char* kEmptyClip = "empty-clip";
inline constexpr const char* kClipStart = "clip-start";
inline constexpr const char* kUnreachedClip = "unreached-clip";
inline constexpr const char* kPastMusic = "past-music";
inline constexpr const char* kBadCamera = "bad-camera";
inline constexpr const char* kNothingPlays = "nothing-plays";
inline constexpr const char* kSplineOrder = "spline-key-order";
inline constexpr const char* kShadowedStub = "shadowed-stub";
inline constexpr const char* kStubCopy = "stub-copy";
inline constexpr const char* kUnreadableFile = "unreadable-file";
inline constexpr const char* kStubMetadata = "stub-metadata";
inline constexpr const char* kMissingStub = "missing-stub";
inline constexpr const char* kNoShadowPass = "no-shadow-pass";
inline constexpr const char* kNoMovie = "no-movie";
inline constexpr const char* kBlackLoadingScreen = "black-loading-screen";
inline constexpr const char* kNoTempo = "no-tempo";
inline constexpr const char* kOpenGL = "opengl";
inline constexpr const char* kNoSound = "no-sound";
inline constexpr const char* kBadMusic = "bad-music";
inline constexpr const char* kSilentVideo = "silent-video";
inline constexpr const char* kCannotWrite = "cannot-write";
inline constexpr const char* kSegmentMismatch = "segment-mismatch";
inline constexpr const char* kFrameRange = "frame-range";
inline constexpr const char* kNoSuchName = "no-such-name";
inline constexpr const char* kInternal = "internal";
inline constexpr const char* kInternalWarning = "internal-warning";

// Every row, in the manual's order.
const DiagnosticCode* Table(size_t& count);
// The row of `code`, or null.
const DiagnosticCode* Find(const char* code);
}  // namespace DiagnosticCodes
