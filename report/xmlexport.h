// The XML export of a run: one document with the run's metadata, project
// texts, options and iteration statistics, every unknown-bearing record with
// its values and, after an adjustment, their standard deviations and
// corrections, the accuracy classes in use, and the observations (or the
// functions of the unknowns) with their statistics.
//
// Two forms, chosen by `gXMLAttributeOriented`: attribute-oriented (document
// type XMLgelvo, the items of a record are attributes of its element) and
// element-oriented (XMLgelvoe, each item is a child element holding its value
// as text). Invariant: every text that comes from the input, the options or a
// formatted value goes through `XMLEscape`, so the document is well-formed
// whatever names, codes and file names hold; the declared encoding is
// ISO-8859-1, so bytes from 0x80 pass as they are.
#pragma once

#include <cstdio>
#include <string>

#include "model/options.h"
#include "model/records.h"

// The text as XML character data or attribute value: & < > " as entities,
// control bytes other than tab, line feed and carriage return (which XML
// cannot hold at all) as '?'.
std::string XMLEscape(const char* text);

// One item of a record: the value formatted with `format` (no fixed room),
// written as an attribute "name=\"value\" " in the attribute form or as a
// child element "<name>value</name>\n" in the element form.
void XMLAttribut(FILE* out, const char* name, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The correlation element of a parameter or EDM set: the correlations of its
// unknowns in percent, upper triangle, "." for fixed values.
void XMLKorrelation(FILE* out, const int* x0nr, int n);

// True when any of the n unknown numbers is not -1.
bool isX0Nr(int n, const int* x0nr);

// The results text of one observation or function (attribute or element
// form); false, and the text empty, when there is nothing to report.
bool ResultELEMENT(const mwert& record, bool withResults, bool functions, std::string* text);

// The Observations element: every record of the observation store whose
// function flag equals `functions`, in input order.
void XMLExportObservation(FILE* out, bool withResults, bool functions);

// Writes the document to `file` (standard output when empty). withResults:
// an adjustment was made, so the unknowns carry results elements and the
// observations their statistics; snooped: data snooping ran (the run
// clears `isDataSnoop` before a robust listing); functionsOnly: the
// observations part lists the functions instead.
void XMLExport(const char* file, bool withResults, bool snooped, headinfo* head, bool functionsOnly);
