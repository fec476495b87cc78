// Names, point codes and the numbering of unknowns.
//
// Owns the rule that turns a name into a dense id (0, 1, 2, ... per name space
// in the order of first sight) and a record's code field into unknown indices.
// Invariant: the index store (name -> id text) and the list store (id text ->
// name) of a space always hold the same names, and an id equals the index
// store's record count at the moment its name was first met.
#pragma once

#include "ndx/table.h"

// The id of `name` in the space of (index, list); a new name gets the next id.
// A name longer than the stores hold ends the run.
int NameIDX(db* index, db* list, const char* name);
int PointNameIDX(const char* name);  // point space
// Drops the names kept beside the index stores, whose tables are closed.
void ForgetNames();
int ParamNameIDX(const char* name);  // parameter space
// Id of a name already in the parameter or the point space, -1 when it is not
// there (nothing is added, and a name too long for the stores is simply absent).
int FindParamName(const char* name);
int FindPointName(const char* name);

// The code-space id of the point code of a point line, or -1: only when the
// line filled exactly `expected` fields (the code is the last, optional one).
int AddPCode(const char* text, int fieldsRead, int fieldsExpected);

// Sets the n unknown indices of a record from its code field and returns the
// record's datum flag.
bool SetX0Nr(int* x0nr, int n, const char* code, int* counter, bool point, bool datumSection);
