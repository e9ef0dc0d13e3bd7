#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

// The sheets of an .xlsx file as a reader that is not the writer (Python's openpyxl) sees them:
// {sheet: [[cell, ...], ...]}, and which sheets have frozen panes and autofilters. Debian's Python,
// whose openpyxl the package list installs.
inline QJsonObject readWorkbook(const QString& path) {
    QProcess python;
    python.start("/usr/bin/python3", {"-c", R"(
import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
out = {"sheets": book.sheetnames, "cells": {}, "frozen": {}, "filters": {}}
for sheet in book.worksheets:
    out["cells"][sheet.title] = [["" if c is None else str(c) for c in row]
                                 for row in sheet.iter_rows(values_only=True)]
    out["frozen"][sheet.title] = sheet.freeze_panes or ""
    out["filters"][sheet.title] = sheet.auto_filter.ref or ""
print(json.dumps(out))
)",
                                      path});
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}
