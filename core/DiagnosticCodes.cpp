/*
 * Holds the constant table of finding codes and answers lookups into it. Each row pairs a code
 * constant with the severity that findings of that code are raised at, then three texts for an
 * author: what the code means, an example of the message as lumo prints it, and what to do about
 * it. Table hands out the whole array with its count so a caller can walk every code. Find gives
 * the row of one code by comparing text, and MakeFinding uses it to choose a severity. The array
 * has static storage and is never changed, so pointers to its rows stay valid for the whole run.
 */
#include "core/DiagnosticCodes.h"

#include <cstring>
#include <iterator>

namespace {

using namespace DiagnosticCodes;

// Each row is the code, its severity, and three texts; adjacent string literals join into one, so
// a text split over several lines is still one field. Find returns the first row whose code
// matches, so a code listed twice would only ever find its first row. The severity here is what
// MakeFinding(code) raises: MakeFinding(kSkippedNode) finds its row and gives a note. The examples
// show the place as "file:line:column:", as "file:" for a finding about a whole file, or as
// "lumo:" for one about no file.
const DiagnosticCode kTable[] = {
    {kJsonSyntax, Severity::kError, "The file is not valid JSON, or nests deeper than the loader reads.",
     "demo.lumo:2:20: error: not valid JSON: Missing a comma or '}' after an object member.",
     "Look at the place given and just before it: a missing comma, a stray comma before '}' or ']', an "
     "unclosed string or bracket. Nothing of the document is loaded until it parses."},
    {kNotUtf8, Severity::kWarning, "The file holds bytes that are not UTF-8, which JSON asks for. It is loaded all "
     "the same, byte for byte; lumo's messages and JSON show each such byte as U+FFFD, and other tools may refuse "
     "the file. Only the first such byte is told.",
     "demo.lumo:10:40: warning: byte 0xff is not UTF-8: the document is read as it is, but other tools may refuse "
     "it; save it as UTF-8",
     "Save the file as UTF-8 (an editor's encoding setting, or iconv -f latin1 -t utf-8)."},
    {kNoNodes, Severity::kError, "The file holds no \"nodes\" array, so there is nothing to load.",
     "demo.lumo: error: the document has no \"nodes\" array; nothing is loaded",
     "A document is an object whose member \"nodes\" is the array of node entries."},
    {kNoDocument, Severity::kError, "No node entry is of the class \"Document\": the player has nothing to play.",
     "demo.lumo: error: no \"Document\" node: the player has nothing to play",
     "Add a \"Document\" node and connect its \"graphs\" to the document's graphs."},
    {kBadEntry, Severity::kError, "A node entry cannot be made into a node: it is not an object, or its \"id\" "
     "or \"node\" member is missing or of the wrong kind. The entry is skipped.",
     "demo.lumo:10:2: error: node entry 9: member \"id\" is missing or not a 32-bit integer; skipped",
     "Give every entry an integer \"id\", unique in the file, and the class in \"node\"."},
    {kDuplicateId, Severity::kError, "Two node entries have the same \"id\": the later node takes the id, every "
     "\"connect\" to it reaches the later one, and the earlier node is dropped.",
     "demo.lumo:11:19: error: node 30 \"b\" (Float): id 30 is also the id of node 30 \"a\" (Float) on line 10: "
     "every \"connect\" to 30 reaches this node, and the one on line 10 is dropped; give each node an id of its own",
     "Give each node entry an id no other entry has, and connect to the one meant."},
    {kUnknownClass, Severity::kError, "The class named in \"node\" is not one the engine knows; the node is "
     "skipped, and connections to it are notes under this error.",
     "demo.lumo:6:10: error: node 24 \"cam orbit\": unknown class \"Floats To Vec\"; did you mean \"Floats To Vec3\" "
     "or \"Floats To Vec4\"? The node is skipped.",
     "Use a class of the reference (docs/reference/node-classes.md); the suggestion is the nearest one."},
    {kUnknownSlot, Severity::kError, "A member of \"slots\" names a slot the node does not have; it is ignored.",
     "demo.lumo:8:110: error: node 10 \"intro\" (Clip): no slot \"Clip Lenght\"; did you mean \"Clip Length\"?",
     "Spell the slot as the reference lists it for the node's class (names are case-sensitive). A ghost's slots "
     "are those its original marks as ghost slots."},
    {kMultiSingleMismatch, Severity::kError, "\"connect\" is an array on a slot that takes one node, or a single id on a "
     "slot that takes several; the slot's connections and default are skipped.",
     "demo.lumo:3:48: error: node 2 (Graph): slot \"nodes\" takes several nodes: \"connect\" must be an array",
     "Write [ids] for slots that take several nodes, a single id for the others."},
    {kBadMember, Severity::kError, "A member of a node entry or of a slot object has the wrong kind of value: "
     "\"name\" is not a string, \"position\" lacks numbers \"x\" and \"y\", \"slots\" or a slot is not an object, "
     "\"ghost\" is not a boolean, or a \"connect\" id is not an integer. It is ignored.",
     "demo.lumo:10:79: error: node 7 \"speed\" (Float): member \"position\" needs numbers \"x\" and \"y\"; ignored",
     "Write the member as the document format describes it; the message is placed at the member."},
    {kBadValue, Severity::kError, "The \"value\" of a \"Float\", \"Vec2\", \"Vec3\" or \"Vec4\" node is missing or "
     "not of the node's type; the value stays 0.",
     "demo.lumo:10:45: error: node 7 \"speed\" (Float): member \"value\" is missing or not a number; the value stays "
     "0",
     "Write \"value\" as a number for a Float, as an object with numbers \"x\", \"y\" (\"z\", \"w\") for a vector."},
    {kBadDefault, Severity::kError, "A slot's \"default\" is not of the slot's type (a number for a float slot, a "
     "vector object for a vector slot, a string for a string slot); it is ignored and the slot keeps the class's "
     "default.",
     "demo.lumo:5:107: error: node 6 \"cube\" (Drawable): slot \"Rotate\": \"default\" is not a vector object with "
     "x, y, z; ignored",
     "Write the default in the slot's type (the reference lists each slot's type); the message is placed at the "
     "member at fault, a missing vector component at the vector."},
    {kBadSplineKey, Severity::kError, "A component of a Float Spline (\"base\", \"noise\", ...) is not an array of "
     "keys (ignored), a key lacks the numbers \"time\" and \"value\" (skipped), or a key's \"autotangent\", "
     "\"breakpoint\" or \"linear\" is missing or not a boolean (taken as false).",
     "demo.lumo:10:158: error: node 12 \"fade\" (Float Spline): key 1 of \"base\" needs numbers \"time\" and "
     "\"value\"; skipped",
     "Give every key the numbers \"time\" and \"value\" and the booleans \"autotangent\", \"breakpoint\" and "
     "\"linear\"."},
    {kBadTexture, Severity::kError, "A Texture node's payload does not fit: \"width\", \"height\", \"type\" or "
     "\"base64\" is missing or of the wrong kind, the type is none of RGBA8, RGBA16, RGBA16F and RGBA32F, or the size "
     "cannot be held; the node has no texture. Pixel data shorter than the size is kept, the rest zero.",
     "demo.lumo:10:89: error: node 17 \"logo\" (Texture): member \"base64\" holds 3 bytes, 8 needed for 2 x 1 RGBA8; "
     "the rest is zero.",
     "Export the texture again, or make \"width\", \"height\" and \"type\" agree with the pixel data."},
    {kBadMesh, Severity::kError, "A Static Mesh node's payload does not fit its own sizes: \"format\", "
     "\"vertexcount\", \"vertices\", \"indices\" or \"indexcount\" is missing, of the wrong kind or of the wrong "
     "length, or an index names no vertex; the node has no mesh.",
     "demo.lumo:10:82: error: node 18 \"rock\" (Static Mesh): member \"vertices\" holds 8 numbers, 9 needed for 3 "
     "vertices of 3 floats; no mesh.",
     "Export the mesh again, or make the counts agree with the arrays (floats per vertex follow \"format\")."},
    {kStubSource, Severity::kError, "A Stub node has no \"source\" string: the stub is empty, and what uses it cannot "
     "be built.",
     "demo.lumo:10:2: error: node 36 \"glow\" (Stub): member \"source\" is missing or not a string; the stub is empty",
     "Give the Stub node its text in \"source\", as one string (line feeds written \\n)."},
    {kMissingDefault, Severity::kError, "A value slot's entry has no \"default\"; the slot keeps the class's "
     "default value.",
     "demo.lumo:10:58: error: node 5 (MAdd): slot \"B\": member \"default\" is missing; the slot keeps its default",
     "Give every value slot that the document lists a \"default\", even when it is connected."},
    {kNoSuchNode, Severity::kError, "\"connect\" names an id that no node entry has; that connection is not "
     "made.",
     "demo.lumo:10:41: error: node 3 (Drawable): slot \"Mesh\": no node has id 99; not connected",
     "Connect to an id the file has, or add the entry."},
    {kSkippedNode, Severity::kNote, "A connection to a node that was skipped for an error reported above it; it "
     "follows from that error and goes away with it.",
     "demo.lumo:5:81: note: node 6 \"cube\" (Drawable): slot \"Rotate\": node 24 was skipped (see above); not "
     "connected",
     "Fix the error of the skipped node."},
    {kCycle, Severity::kError, "A connection would make a value depend on itself; that connection is refused.",
     "demo.lumo:10:60: error: node 8 \"a\" (Float To Float): slot \"X\" would depend on itself through node 9 \"b\" "
     "(Float To Float): connection cycle; that connection is refused",
     "Break the loop: feedback between frames goes through a render target, not through connections."},
    {kConnectionDropped, Severity::kWarning, "A slot does not take the node \"connect\" names (a value of another "
     "type, or a node of another class); the connection is dropped and the slot keeps its default.",
     "demo.lumo:10:42: warning: node 12 (Drawable): slot \"Mesh\" does not take node 24 \"cam orbit\" (Floats To "
     "Vec3); the connection is dropped",
     "Connect a node of the type the slot takes (the reference lists each slot's type); convert a value with the "
     "arithmetic and vector nodes."},
    {kUnknownGlobal, Severity::kError, "A stub's \":global\" line names a global uniform the engine does not "
     "provide; the line is ignored, so the stub's code does not compile.",
     "demo.lumo:10:44: error: node 36 \"glow\" (Stub): line 3 of its stub text: no global uniform \"gTme\"; did you "
     "mean \"gTime\"?",
     "Use a name of docs/reference/global-uniforms.md, with the type given there."},
    {kShaderCompile, Severity::kError, "The OpenGL compiler or linker refused a program built from stubs; the "
     "message is placed at the stub line it is about. The pass draws nothing. Its first error in a stage is the "
     "one to fix: what it says after it (each use of a name declared wrong, say) is told as notes under it.",
     "engine/main/material/solid/solidPass-fragment.shader:113: error: syntax error, unexpected ';'",
     "Fix the stub's code at that line. `lumo shaders FILE` prints the whole generated program with line numbers."},
    {kShaderWarning, Severity::kWarning, "The OpenGL compiler warned of a program built from stubs that it refused: "
     "the warning, placed at the stub line it is about, often tells the cause of the errors beside it. (The "
     "warnings of a program that compiles are not shown.)",
     "demo.lumo:5:29: warning: node 4 (Stub): line 7 of its stub text: `x' used uninitialized",
     "Look at the stub's code at that line; `lumo shaders FILE` prints the whole generated program."},
    {kPassBuild, Severity::kError, "A pass cannot be built: a stub slot is empty, a stub is missing from the "
     "library, a stub has a parameter of a type no node can feed (mat4), or a stub is beyond the compiler's limits. "
     "The pass draws nothing.",
     "demo.lumo:6:4: error: node 5 \"overlay\" (Pass): Pass \"overlay\" has no fragment stub connected; it draws "
     "nothing.",
     "Connect both stub slots; check that the library stubs it names exist."},
    {kUnfedParameter, Severity::kWarning, "A parameter of a document's stub is fed by nothing: its value is 0 (a "
     "texture parameter has no texture), which is seldom what was meant.",
     "demo.lumo:10:44: warning: node 14 \"beat\" (Stub): line 3 of its stub text: parameter \"decay\" is fed by "
     "nothing in the document: it stays 0; connect a node or give it a \"default\"",
     "Connect a value node (or another stub) to the parameter's slot; give it a \"default\" value node if it is "
     "meant to be constant."},
    {kNoStubFolder, Severity::kNote, "No shader stub library was found (a note). The document's structure is "
     "still checked; when it has anything that needs the library (a material, a pass using library stubs), that is "
     "one error, and the messages that follow from it are counted in one note (lumo -v shows them).",
     "lumo: note: no stub folder: --stubs no-such-folder is not a folder",
     "Pass --stubs DIR, or run lumo where engine/main/ is."},
    {kEmptyClip, Severity::kWarning, "A clip that can show nothing: it has no scene and clears nothing, or its "
     "length is 0 or less.",
     "demo.lumo:8:110: warning: node 10 \"intro\" (Clip): \"Clip Length\" is 0: the clip never shows",
     "Connect a scene to \"scene\" (or set a clear flag for a plain colour), and give it a positive length."},
    {kClipStart, Severity::kWarning, "A clip starts before the movie does (a negative \"Start time\"): the movie "
     "begins part of the way into it, and its first beats never show.",
     "demo.lumo:8:80: warning: node 10 \"intro\" (Clip): \"Start time\" is -4: the movie begins 4 beats into the "
     "clip, so its first 4 beats never show; start it at 0 or later",
     "Give the clip a \"Start time\" of 0 or more (and its \"Clip Length\" the beats it is meant to show)."},
    {kUnreachedClip, Severity::kWarning, "A clip is not among the \"clips\" of the document's movie: it never plays.",
     "demo.lumo:10:2: warning: node 11 (Clip): the movie (node 20) does not hold this clip in its \"clips\": it "
     "never plays; add 11 to them",
     "Add the clip's id to the \"clips\" of the Movie node that the Document's \"movie\" holds."},
    {kPastMusic, Severity::kWarning, "The movie runs past the end of its music: a clip starts after the music has "
     "ended (told at the earliest such clip, the others as notes under it), or the last clip ends after it. What "
     "follows plays in silence.",
     "demo.lumo:8:2: warning: node 10 \"intro\" (Clip): starts at beat 200 (88.9 s at 135 BPM), after the end of the "
     "music demo.mp3 (72.2 s, beat 162): it plays in silence",
     "Make the clips end within the music (the \"BPM\" must be the music's tempo), or use longer music."},
    {kBadCamera, Severity::kWarning, "A camera's projection cannot show anything: \"Near Z\" is not above 0, "
     "\"Far Z\" is not beyond \"Near Z\", or \"Field of view\" is not between 0 and pi (radians); what it films is "
     "black.",
     "demo.lumo:10:67: warning: node 31 (Camera): \"Near Z\" is 10 and \"Far Z\" is 10: the far plane "
     "must be beyond the near one, or nothing is drawn; make \"Far Z\" larger than \"Near Z\"",
     "Keep 0 < \"Near Z\" < \"Far Z\" and give \"Field of view\" in radians, above 0 and below pi (1.047 is 60 "
     "degrees)."},
    {kNothingPlays, Severity::kWarning, "The document has clips but no movie (its \"movie\" slot holds no Movie node), "
     "or its movie has no clips: nothing plays, and the player shows black. (A document without clips is a piece of "
     "graph, not a production, and is not warned of.)",
     "demo.lumo:2:2: warning: node 1 (Document): slot \"movie\" holds no Movie node: the document's clips never "
     "play; connect a \"Movie\" node whose \"clips\" hold them",
     "Connect a Movie node to the Document's \"movie\" slot, and the clips to the movie's \"clips\"."},
    {kSplineOrder, Severity::kWarning, "A spline's keys are not in time order and a key has \"autotangent\" off: "
     "the loader sorts them by time, so the curve differs from the order written.",
     "demo.lumo:10:147: warning: node 12 \"fade\" (Float Spline): keys of \"base\" are not in time order (key 1 "
     "comes before an earlier one) and \"autotangent\" is off: they are played sorted by time, which changes the "
     "curve; write them in time order",
     "Write the keys in time order."},
    {kShadowedStub, Severity::kWarning, "`lumo play` saw a library stub file change, but the document holds its own "
     "copy of that stub in a Stub node: the change does not reach the picture.",
     "demo.lumo:8:61: warning: node 7 \"beat colour fragment\" (Stub): holds its own copy of library stub "
     "\"general/fullscreen-colour\": the change to engine/main/general/fullscreen-colour.shader does not reach the "
     "picture; edit this node's \"source\" instead",
     "Edit the Stub node's \"source\" in the document, or copy the file's new text into it."},
    {kStubCopy, Severity::kNote, "A Stub node of the document holds its own copy of a library stub, and the copy "
     "differs from the library's file: the copy plays. `lumo validate` builds the file's text too, where the copy "
     "stands, and tells what fails in it at the file's own line.",
     "demo.lumo:5:29: note: node 4 (Stub): holds its own copy of library stub \"mine/flat\", which differs from "
     "engine/main/mine/flat.shader: the copy plays",
     "Make them the same: copy the file's text into the Stub node's \"source\" (lumodoc's library_stub does it "
     "when the document is written again), or edit the copy, which is what plays."},
    {kUnreadableFile, Severity::kError, "A file cannot be opened or read: the document, a stub of the library, an "
     "image, or the stub folder's listing. What needs it goes without it.",
     "demo.lumo: error: Cannot open file for read: demo.lumo",
     "Check that the path exists and that lumo may read it; paths in a document are relative to where lumo runs."},
    {kStubMetadata, Severity::kError, "A metadata line of a stub (a line that begins with ':') cannot be read, or "
     "the stub has no ':name' line; the line is ignored, and a stub without a name is not used.",
     "demo.lumo:5:65: error: node 4 (Stub): line 3 of its stub text: unknown metadata keyword ':parm'; "
     "did you mean \":param\"? The line is ignored, so \"speed\" is not declared.",
     "Write the line as the stub format describes it: ':name \"group/name\"', ':returns TYPE', ':param TYPE NAME', "
     "':input TYPE NAME', ':output TYPE NAME' or ':global TYPE NAME'."},
    {kMissingStub, Severity::kError, "A stub the engine's own passes or materials are built from is not in the stub "
     "library: what needs it draws nothing (a Solid Material, a built-in pass, every pass without the \"uber\" "
     "stub).",
     "demo.lumo: error: Shader stub 'uber' is not in the stub library: passes cannot build programs.",
     "Use a complete stub library: copy engine/main/ from the one lumo is installed with, and keep its files' names."},
    {kNoShadowPass, Severity::kWarning, "Without a stub library there is no built-in shadow pass: Solid Materials "
     "cast no shadow. It follows from the missing library (no-stub-folder), so lumo -v shows it as a note.",
     "demo.lumo:10:2: note: node 15: No built-in shadow pass: the material casts no shadow.",
     "Use a complete stub library: copy engine/main/ from the one lumo is installed with."},
    {kNoMovie, Severity::kError, "The \"Document\" node has no movie connected: there is nothing to play or render.",
     "demo.lumo: error: demo.lumo has no movie: there is nothing to render.",
     "Connect a \"Movie\" node to the \"movie\" slot of the \"Document\" node."},
    {kBlackLoadingScreen, Severity::kWarning, "The loading screen's document (loading.lumo) has no movie: the "
     "screen stays black while the production loads.",
     "loading.lumo: warning: \"loading.lumo\" has no movie; the loading screen stays black.",
     "Connect a \"Movie\" node to the \"movie\" slot of loading.lumo's \"Document\" node, or leave the file out."},
    {kNoTempo, Severity::kWarning, "A document with clips has no properties node, or its \"BPM\" is one with "
     "which time would not pass (0, negative, not a finite number): it is played at the default 135 BPM.",
     "demo.lumo:9:112: warning: node 21 (Properties): \"BPM\" is 0: time would not pass at this tempo; the movie is "
     "played at the default 135 BPM; give the music's tempo, above 0",
     "Connect a \"Properties\" node to the document's \"properties\" slot and give its \"BPM\" a positive "
     "value."},
    {kOpenGL, Severity::kError, "OpenGL or the window system refused something: no context of the version lumo "
     "needs, a texture or buffer beyond the driver's limits, a framebuffer it cannot draw into, or an error of the "
     "driver.",
     "demo.lumo:10:2: error: node 17 \"logo\" (Texture): a 16385 x 1 image is larger than this OpenGL holds (sides "
     "up to 16384); no texture.",
     "Keep images and meshes within the limits given; for a missing context, run where OpenGL 4.3 is offered (lumo "
     "uses Mesa's software renderer when there is no display)."},
    {kNoSound, Severity::kError, "The sound device or the music cannot be used: the production plays on without "
     "sound, timed by the clock.",
     "demo.mp3: error: Cannot load the music (cannot load \"demo.mp3\": Couldn't open 'demo.mp3'); playing without "
     "sound, timed by the clock.",
     "Put the music beside the document as demo.mp3 (or pass --music FILE); check that a sound device is there."},
    {kBadMusic, Severity::kError, "The music file is not music lumo can play: not an MP3 file, or empty. The "
     "production plays without sound, timed by the clock, and a video gets no sound.",
     "demo.mp3: error: demo.mp3 is not an MP3 file (it holds text); the production plays without sound",
     "Put the production's music, as an MP3 file, beside the document as demo.mp3 (or pass --music FILE)."},
    {kSilentVideo, Severity::kWarning, "A video is made without music: none was given and none lies beside the "
     "document.",
     "lumo: warning: No music (no --music, no demo.mp3 beside the document or here): the video is silent.",
     "Pass --music FILE, or put demo.mp3 beside the document."},
    {kCannotWrite, Severity::kError, "An output cannot be written: a frame, a video, a profile or a drawing of the "
     "graph. Nothing is left under the output's final name.",
     "lumo: error: Cannot make the folder \"frames\" for the frames: Not a directory",
     "Check that the output's folder exists and can be written, and that the disk has room."},
    {kSegmentMismatch, Severity::kError, "A video segment given to `lumo concat` does not continue the first: its "
     "size, frame rate or encoding differs, so it was rendered by another command line. Nothing is written.",
     "lumo: error: Cannot join the segments into \"out.mp4\": \"b.mp4\" does not continue \"a.mp4\": its size, "
     "frame rate or encoding differs",
     "Render every segment with the same command line but for --frames, then join them."},
    {kFrameRange, Severity::kError, "The frames asked for are not in the movie, or are more than lumo renders at "
     "once.",
     "lumo: error: The movie has 54 frames at 60 frames a second (0-53): there is no frame 2400.",
     "Ask for times within the movie's length, or fewer frames (a lower --fps, a larger --step, a part with --frames A-B)."},
    {kNoSuchName, Severity::kError, "A name given on the command line is not a node or graph of the document, or "
     "not one of the kind asked for.",
     "lumo: error: No node named \"cam orbt\" in the document.",
     "Give the \"name\" of a node of the document (`lumo graph` shows them)."},
    {kInternal, Severity::kError, "Something went wrong inside lumo that no document should cause.",
     "lumo: error: The player stopped: bad allocation",
     "Please report it, with the document and the command that gave it."},
    {kInternalWarning, Severity::kWarning, "Something lumo could not do as meant and worked around (a node it could "
     "not copy: a ghost among the nodes another ghost copies is shared instead; the engine started twice); what it "
     "shows may differ a little from what was meant.",
     "demo.lumo:15:2: warning: node 45 \"outer\" (ghost): Cannot copy node \"inner\" for ghost \"outer\": it has no "
     "class record; it is shared.",
     "Please report it, with the document and the command that gave it."},
};

}  // namespace

namespace DiagnosticCodes {

// `count` is an out-parameter set to the number of rows. The result points at the first row, so
// rows 0 to count - 1 can be read, in the order written above.
const DiagnosticCode* Table(size_t& count) {
    // std::size of a built-in array is its element count, fixed when the table is compiled, so
    // adding a row needs no other change here.
    count = std::size(kTable);
    // The array decays to a pointer to its first element; since the array is never empty, the
    // pointer is never null.
    return kTable;
}

// A linear search comparing text, so a code matches even when its characters are a separate copy
// of the table's literal. `code` must be a non-null, NUL-terminated string.
const DiagnosticCode* Find(const char* code) {
    // The walk stops at the first match. A code that is not in the table is compared with every
    // row, one strcmp each, before the search gives up.
    for (const DiagnosticCode& row : kTable)
        if (std::strcmp(row.code, code) == 0) return &row;
    // An unknown code gives null, and MakeFinding then raises that finding as an error.
    return nullptr;
}

}  // namespace DiagnosticCodes
