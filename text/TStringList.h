#pragma once

#include <QString>
#include <QStringView>

#include <vector>

// Base of everything that can be attached to a TStringList line.
class AttachedObject {
public:
    AttachedObject() = default;
    AttachedObject(const AttachedObject&) = delete;
    AttachedObject& operator=(const AttachedObject&) = delete;
    virtual ~AttachedObject() = default;
};

// An ordered list of strings, each with an optional attached object. Not sorted, duplicates
// allowed. The list never owns the attached objects: whoever attaches them releases them.
// Lookups (IndexOf, names) ignore letter case for all scripts.
class TStringList : public AttachedObject {
public:
    [[nodiscard]] int count() const { return static_cast<int>(items_.size()); }
    [[nodiscard]] bool isEmpty() const { return items_.empty(); }
    [[nodiscard]] const QString& operator[](int i) const { return items_[i].text; }
    [[nodiscard]] AttachedObject* objects(int i) const { return items_[i].object; }

    // Appends a line and returns its index.
    int add(const QString& s, AttachedObject* object = nullptr);
    void deleteAt(int i);
    void clear() { items_.clear(); }

    // First index equal to s ignoring letter case, or -1.
    [[nodiscard]] int IndexOf(QStringView s) const;

    // A line's name is its text before the first "="; a line without "=" has no name.
    [[nodiscard]] int indexOfName(QStringView name) const;
    [[nodiscard]] QString value(QStringView name) const;
    // A non-empty value rewrites the named line in place or appends one; an empty value
    // deletes the named line and adds nothing.
    void setValue(QStringView name, const QString& value);

    // Lines joined with CR LF after every line, the last included.
    [[nodiscard]] QString text() const;
    // Replaces the lines by those of text, split at CR LF, lone CR and lone LF.
    void setText(QStringView text);
    // Replaces the lines by the items of text: blanks before an item are skipped, an item ends
    // at the delimiter or a blank, a double-quoted item runs to its closing quote (a doubled
    // quote stands for one), and two delimiters in a row enclose an empty item. The text ends
    // at its first U+0000.
    void setDelimitedText(QStringView text, QChar delimiter);
    // Replaces the lines by those of the file; the encoding comes from a byte-order mark
    // (UTF-8, UTF-16 LE, UTF-16 BE), otherwise the ANSI code page. Throws Failure when the
    // file cannot be read.
    void loadFromFile(const QString& path);

private:
    struct Item {
        QString text;
        AttachedObject* object = nullptr;
    };
    std::vector<Item> items_;
};

// The lines of a text, with the line-break rules of TStringList::setText.
[[nodiscard]] std::vector<QString> splitLines(QStringView text);

// Decodes the bytes of a text file: BOM-detected UTF-8 / UTF-16, otherwise the ANSI code page.
[[nodiscard]] QString decodeTextFile(const QByteArray& bytes);
