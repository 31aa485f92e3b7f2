// The command table as JSON (`lumo reference --command-line`), for
// scripts/make-command-reference.py, which writes lumo's manual page, its bash
// completion and the manual's command reference from it.
#pragma once

void PrintCommandTable();
