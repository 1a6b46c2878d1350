#include "XmlFiles.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xmlfiles
{
namespace
{
// Strict UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF,
// and no NUL, which no text file holds and which would end the text early.
bool isUtf8Text (const unsigned char* p, size_t size)
{
    const auto* end = p + size;
    while (p < end)
    {
        const unsigned char c = *p++;
        if (c == 0)
            return false;
        if (c < 0x80)
            continue;

        int more = 0;
        uint32_t codePoint = 0;
        uint32_t lowest = 0;
        if ((c & 0xe0) == 0xc0)
        {
            more = 1;
            codePoint = c & 0x1fu;
            lowest = 0x80;
        }
        else if ((c & 0xf0) == 0xe0)
        {
            more = 2;
            codePoint = c & 0x0fu;
            lowest = 0x800;
        }
        else if ((c & 0xf8) == 0xf0)
        {
            more = 3;
            codePoint = c & 0x07u;
            lowest = 0x10000;
        }
        else
        {
            return false;
        }

        if (end - p < more)
            return false;
        for (int i = 0; i < more; ++i)
        {
            if ((p[i] & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (p[i] & 0x3fu);
        }
        p += more;
        if (codePoint < lowest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
    }
    return true;
}

juce::String textOf (std::string_view bytes)
{
    return juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size()));
}

bool isXmlSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The characters of names as JUCE's reader takes them, in ASCII; bytes of
// other letters pass here, and the reader judges them.
bool isNameStart (char c)
{
    const auto u = static_cast<unsigned char> (c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
}

bool isNameChar (char c)
{
    return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Characters a reference may stand for: any but NUL, since JUCE's writer
// writes every character outside printable ASCII as one.
bool isReferable (uint32_t c)
{
    return c != 0 && c <= 0x10ffff && (c < 0xd800 || c > 0xdfff);
}

// Walks the whole document once before JUCE's reader sees it, and keeps a
// copy without the processing instructions (the reader needs none, and
// never returns from one inside an element that text follows) and without
// a byte order mark. Anything else that is not well-formed XML is refused.
class DocumentCheck
{
public:
    DocumentCheck (const char* bytes, size_t size) : p (bytes), end (bytes + size), copiedUpTo (bytes) {}

    // Throws Refused; otherwise the text to parse.
    std::string run()
    {
        if (at ("\xef\xbb\xbf"))
        {
            p += 3;
            copiedUpTo = p;
        }
        skipMisc();
        if (p == end)
            notXml ("it holds no element");
        if (*p != '<' || ! isNameStart (p + 1 < end ? p[1] : ' '))
        {
            refuseMarkup();
            notXml ("it does not begin with an element");
        }
        element();
        skipMisc();
        if (p != end)
            notXml ("there is more after the end of <" + textOf (rootName) + ">");
        kept.append (copiedUpTo, end);
        return std::move (kept);
    }

    struct Refused
    {
        juce::String why;
    };

private:
    [[noreturn]] static void refuse (const juce::String& why) { throw Refused { why }; }
    [[noreturn]] static void notXml (const juce::String& detail) { refuse ("it is not an XML file (" + detail + ")"); }

    [[noreturn]] void cutOff() const
    {
        if (open.empty())
            notXml ("it ends in the middle of a tag");
        refuse ("it is cut off before the end of <" + textOf (open.back()) + ">");
    }

    bool at (std::string_view literal) const
    {
        return static_cast<size_t> (end - p) >= literal.size() && std::memcmp (p, literal.data(), literal.size()) == 0;
    }

    // The position just past the next occurrence of the literal, or the end
    // of the document is reached and the document is cut off.
    const char* pastNext (std::string_view literal) const
    {
        const auto* found = std::search (p, end, literal.begin(), literal.end());
        if (found == end)
            cutOff();
        return found + literal.size();
    }

    bool skipSpace()
    {
        const auto* start = p;
        while (p < end && isXmlSpace (*p))
            ++p;
        return p != start;
    }

    // Comments and processing instructions, with the space around them.
    void skipMisc()
    {
        for (;;)
        {
            skipSpace();
            if (at ("<!--"))
                skipComment();
            else if (at ("<?"))
                dropProcessingInstruction();
            else
                return;
        }
    }

    void skipComment()
    {
        p += 4;
        p = pastNext ("-->");
    }

    void dropProcessingInstruction()
    {
        kept.append (copiedUpTo, p);
        p += 2;
        p = pastNext ("?>");
        copiedUpTo = p;
    }

    // Markup beginning "<!" that is neither a comment nor character data.
    void refuseMarkup() const
    {
        if (at ("<!DOCTYPE"))
            refuse ("it declares a document type (<!DOCTYPE>), which a settings file never does");
        if (at ("<!"))
            notXml ("it holds a declaration (<!) XML does not allow there");
    }

    std::string_view name()
    {
        const auto* start = p;
        if (p < end && isNameStart (*p))
            while (++p < end && isNameChar (*p)) {}
        return { start, static_cast<size_t> (p - start) };
    }

    void element()
    {
        if (static_cast<int> (open.size()) >= deepestNesting)
            refuse ("its elements are nested more than " + juce::String (deepestNesting) + " levels deep");

        ++p; // '<'
        const auto tag = name();
        if (open.empty())
            rootName = tag;
        open.push_back (tag);

        attributeNames.clear();
        for (;;)
        {
            const bool spaced = skipSpace();
            if (p == end)
                cutOff();
            if (at ("/>"))
            {
                p += 2;
                break;
            }
            if (*p == '>')
            {
                ++p;
                checkAttributeNames();
                content();
                break;
            }
            const auto attribute = name();
            if (! spaced || attribute.empty())
                notXml ("unexpected character in <" + textOf (tag) + ">");
            attributeNames.push_back (attribute);
            attributeValue();
        }
        checkAttributeNames();
        open.pop_back();
    }

    void checkAttributeNames()
    {
        std::sort (attributeNames.begin(), attributeNames.end());
        const auto twice = std::adjacent_find (attributeNames.begin(), attributeNames.end());
        if (twice != attributeNames.end())
            notXml ("<" + textOf (open.back()) + "> has " + textOf (*twice) + " twice");
        attributeNames.clear();
    }

    void attributeValue()
    {
        skipSpace();
        if (p == end)
            cutOff();
        if (*p != '=')
            notXml ("an attribute of <" + textOf (open.back()) + "> has no value");
        ++p;
        skipSpace();
        if (p == end)
            cutOff();
        const char quote = *p;
        if (quote != '"' && quote != '\'')
            notXml ("a value in <" + textOf (open.back()) + "> is not in quotes");
        for (++p;; ++p)
        {
            if (p == end)
                cutOff();
            if (*p == quote)
                break;
            if (*p == '<')
                notXml ("a value in <" + textOf (open.back()) + "> holds a '<'");
            if (*p == '&')
                reference();
        }
        ++p;
    }

    // At a '&': one of XML's five named references or a character reference;
    // with no document type there are no other entities.
    void reference()
    {
        const auto* start = p++;
        for (const std::string_view named : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            if (at (named))
            {
                p += named.size() - 1;
                return;
            }

        uint32_t code = 0;
        int digits = 0;
        if (at ("#x"))
        {
            for (p += 2; p < end && std::isxdigit (static_cast<unsigned char> (*p)) && digits < 8; ++p, ++digits)
                code = code * 16 + static_cast<uint32_t> (juce::CharacterFunctions::getHexDigitValue (static_cast<juce::juce_wchar> (*p)));
        }
        else if (at ("#"))
        {
            for (++p; p < end && *p >= '0' && *p <= '9' && digits < 8; ++p, ++digits)
                code = code * 10 + static_cast<uint32_t> (*p - '0');
        }
        if (p == end)
            cutOff();
        if (digits == 0 || *p != ';' || ! isReferable (code))
        {
            const auto shown = std::string_view (start, static_cast<size_t> (std::min<ptrdiff_t> (end - start, 12)));
            notXml ("\"" + textOf (shown.substr (0, shown.find (';') + 1)) + "\" is not a reference XML knows");
        }
    }

    void content()
    {
        for (;;)
        {
            if (p == end)
                cutOff();
            if (*p == '&')
            {
                reference();
                ++p;
            }
            else if (*p != '<')
            {
                ++p;
            }
            else if (at ("</"))
            {
                p += 2;
                const auto closing = name();
                skipSpace();
                if (p == end)
                    cutOff();
                if (*p != '>' || closing != open.back())
                    notXml ("<" + textOf (open.back()) + "> is closed by </" + textOf (closing) + ">");
                ++p;
                return;
            }
            else if (at ("<!--"))
            {
                skipComment();
            }
            else if (at ("<![CDATA["))
            {
                p = pastNext ("]]>");
            }
            else if (at ("<?"))
            {
                dropProcessingInstruction();
            }
            else
            {
                refuseMarkup();
                if (p + 1 == end)
                    cutOff();
                if (! isNameStart (p[1]))
                    notXml ("a '<' in the text of <" + textOf (open.back()) + ">");
                element();
            }
        }
    }

    const char* p;
    const char* const end;
    const char* copiedUpTo;
    std::string kept;
    std::string_view rootName;
    std::vector<std::string_view> open;
    std::vector<std::string_view> attributeNames;
};

juce::String systemError (int error)
{
    return std::generic_category().message (error);
}

juce::String whyNotReadable (int error)
{
    if (error == ENOENT || error == ENOTDIR)
        return "there is no such file";
    if (error == EACCES || error == EPERM)
        return "the file cannot be read (no permission)";
    return "the file cannot be read (" + systemError (error) + ")";
}

// For a file that is there but not an ordinary file; empty for one that is.
juce::String whyNotAFile (mode_t mode)
{
    if (S_ISREG (mode))
        return {};
    if (S_ISDIR (mode))
        return "it is a folder";
    if (S_ISFIFO (mode))
        return "it is a pipe, not a file";
    if (S_ISSOCK (mode))
        return "it is a socket, not a file";
    return "it is a device, not a file";
}

class FileDescriptor
{
public:
    explicit FileDescriptor (int descriptor) : fd (descriptor) {}
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
    FileDescriptor (const FileDescriptor&) = delete;
    FileDescriptor& operator= (const FileDescriptor&) = delete;

    int get() const { return fd; }
    // Closes now, returning whether that went well (a late write error shows here).
    bool close()
    {
        const int result = ::close (fd);
        fd = -1;
        return result == 0;
    }

private:
    int fd;
};

ReadResult refused (const juce::String& why, bool missing = false)
{
    return { nullptr, why, missing };
}

ReadResult notOpened (int error)
{
    return refused (whyNotReadable (error), error == ENOENT || error == ENOTDIR);
}
} // namespace

ReadResult parse (const char* bytes, size_t size)
{
    if (! isUtf8Text (reinterpret_cast<const unsigned char*> (bytes), size))
        return refused ("it is not a UTF-8 text file");

    std::string text;
    try
    {
        text = DocumentCheck (bytes, size).run();
    }
    catch (const DocumentCheck::Refused& e)
    {
        return refused (e.why);
    }

    juce::XmlDocument document (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));
    auto root = document.getDocumentElement (false);
    if (root == nullptr)
    {
        const auto error = document.getLastParseError();
        return refused ("it is not an XML file" + (error.isEmpty() ? juce::String() : " (" + error + ")"));
    }
    return { std::move (root), {}, false };
}

ReadResult readFile (const juce::File& file, juce::int64 largestFile)
{
    const auto path = file.getFullPathName();
    struct stat status {};
    if (::stat (path.toRawUTF8(), &status) != 0)
        return notOpened (errno);
    if (const auto why = whyNotAFile (status.st_mode); why.isNotEmpty())
        return refused (why);

    // Not blocking: what was a file a moment ago may be a pipe by now.
    FileDescriptor in (::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (in.get() < 0)
        return notOpened (errno);
    if (::fstat (in.get(), &status) != 0)
        return refused (whyNotReadable (errno));
    if (const auto why = whyNotAFile (status.st_mode); why.isNotEmpty())
        return refused (why);
    if (status.st_size > largestFile)
        return refused ("the file is too large to be a settings file");

    // One byte more than allowed shows a file that grew meanwhile.
    std::vector<char> bytes (static_cast<size_t> (largestFile) + 1);
    size_t filled = 0;
    while (filled < bytes.size())
    {
        const auto got = ::read (in.get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return refused (whyNotReadable (errno));
        if (got == 0)
            break;
        filled += static_cast<size_t> (got);
    }
    if (filled > static_cast<size_t> (largestFile))
        return refused ("the file is too large to be a settings file");
    return parse (bytes.data(), filled);
}

namespace
{
// The file a save replaces: the file itself, or at the end of its symbolic
// links the file they lead to, which need not exist yet.
juce::File fileToReplace (juce::File file, juce::String& whyNot)
{
    for (int links = 0; links < 40; ++links)
    {
        if (! file.isSymbolicLink())
            return file;
        file = file.getLinkedTarget();
    }
    whyNot = "its links lead round in a circle";
    return {};
}

juce::String whyNotWritable (int error)
{
    if (error == EACCES || error == EPERM || error == EROFS)
        return "its folder cannot be written";
    if (error == ENOENT || error == ENOTDIR)
        return "its folder does not exist";
    if (error == ENOSPC || error == EDQUOT)
        return "the disk is full";
    return "the file cannot be written (" + systemError (error) + ")";
}

bool writeAll (int fd, const char* bytes, size_t size)
{
    while (size > 0)
    {
        const auto written = ::write (fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<size_t> (written);
    }
    return true;
}
} // namespace

juce::String replaceFile (const juce::File& file, const void* bytes, size_t size)
{
    juce::String whyNot;
    const auto target = fileToReplace (file, whyNot);
    if (whyNot.isNotEmpty())
        return whyNot;
    const auto path = target.getFullPathName().toStdString();

    struct stat existing {};
    const bool exists = ::stat (path.c_str(), &existing) == 0;
    if (exists)
        if (const auto why = whyNotAFile (existing.st_mode); why.isNotEmpty())
            return why;

    const auto temporary = target.getSiblingFile ("." + target.getFileName() + ".saving-"
                                                  + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()))
                               .getFullPathName()
                               .toStdString();

    // A new file gets the permissions the user's umask gives any new file.
    FileDescriptor out (::open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (out.get() < 0)
        return whyNotWritable (errno);

    const auto fail = [&temporary] (int error) {
        ::unlink (temporary.c_str());
        return whyNotWritable (error);
    };
    if (exists && ::fchmod (out.get(), existing.st_mode & 07777) != 0)
        return fail (errno);
    if (! writeAll (out.get(), static_cast<const char*> (bytes), size))
        return fail (errno);
    if (::fsync (out.get()) != 0)
        return fail (errno);
    if (! out.close())
        return fail (errno);
    if (::rename (temporary.c_str(), path.c_str()) != 0)
        return fail (errno);

    // The rename itself reaches the disk with the folder.
    FileDescriptor folder (::open (target.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync (folder.get());
    return {};
}

juce::String writeXml (const juce::File& file, const juce::XmlElement& element, int lineWrapLength)
{
    juce::XmlElement::TextFormat format;
    format.dtd = {};
    format.customEncoding = "UTF-8";
    format.lineWrapLength = lineWrapLength;

    juce::MemoryOutputStream text;
    element.writeTo (text, format);
    return replaceFile (file, text.getData(), text.getDataSize());
}
} // namespace xmlfiles
