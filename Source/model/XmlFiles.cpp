#include "XmlFiles.h"

#include "OutsideText.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <expat.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xmlfiles
{
namespace
{
const char* const notUtf8Text = "it is not a UTF-8 text file";

juce::String notXml (const juce::String& detail)
{
    return "it is not an XML file (" + detail + ")";
}

juce::String nestedTooDeep()
{
    return "its elements are nested more than " + juce::String (deepestNesting) + " levels deep";
}

const char* const declaresDocumentType = "it declares a document type (<!DOCTYPE>), which a settings file never does";

// Builds JUCE's element tree from libexpat's events, and stops the parser at
// whatever a settings file never holds. Every name, value and text is
// checked as strict UTF-8 on its way to a juce::String.
class TreeBuilder final
{
public:
    explicit TreeBuilder (XML_Parser expat) : parser (expat)
    {
        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, &onStart, &onEnd);
        XML_SetCharacterDataHandler (parser, &onText);
        // With no document type there is nothing to declare, expand or
        // fetch: no entity but XML's five, no external file, no DTD.
        XML_SetStartDoctypeDeclHandler (parser, &onDocumentType);
        XML_SetEntityDeclHandler (parser, &onEntityDeclaration);
        XML_SetParamEntityParsing (parser, XML_PARAM_ENTITY_PARSING_NEVER);
    }

    TreeBuilder (const TreeBuilder&) = delete;
    TreeBuilder& operator= (const TreeBuilder&) = delete;

    std::unique_ptr<juce::XmlElement> takeRoot() { return std::move (root); }
    // Why a handler stopped the parser, or empty when expat stopped by itself.
    const juce::String& whyStopped() const { return why; }
    bool rootBegan() const { return rootName.isNotEmpty(); }
    bool rootEnded() const { return rootBegan() && open.empty(); }
    const juce::String& nameOfRoot() const { return rootName; }
    juce::String innermostOpen() const { return open.empty() ? juce::String() : open.back().element->getTagName(); }

private:
    struct OpenElement
    {
        std::unique_ptr<juce::XmlElement> element;
        // Attached when the element ends, each at the front, so that no
        // child has to walk past its elder siblings.
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    static TreeBuilder& of (void* user) { return *static_cast<TreeBuilder*> (user); }

    // No exception may unwind through expat's C frames.
    template <typename Step>
    static void guarded (void* user, Step step)
    {
        auto& builder = of (user);
        // Expat may still report an event or two once stopped.
        if (builder.why.isNotEmpty())
            return;
        try
        {
            step (builder);
        }
        catch (const std::bad_alloc&)
        {
            builder.stop ("there is not enough memory to read it");
        }
    }

    static void XMLCALL onStart (void* user, const XML_Char* name, const XML_Char** attributes)
    {
        guarded (user, [name, attributes] (TreeBuilder& b) { b.start (name, attributes); });
    }

    static void XMLCALL onEnd (void* user, const XML_Char*)
    {
        guarded (user, [] (TreeBuilder& b) { b.end(); });
    }

    static void XMLCALL onText (void* user, const XML_Char* text, int length)
    {
        guarded (user, [text, length] (TreeBuilder& b) { b.pendingText.append (text, static_cast<size_t> (length)); });
    }

    static void XMLCALL onDocumentType (void* user, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        guarded (user, [] (TreeBuilder& b) { b.stop (declaresDocumentType); });
    }

    static void XMLCALL onEntityDeclaration (void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                             const XML_Char*, const XML_Char*, const XML_Char*)
    {
        guarded (user, [] (TreeBuilder& b) { b.stop (declaresDocumentType); });
    }

    void stop (const juce::String& reason)
    {
        if (why.isEmpty())
            why = reason;
        XML_StopParser (parser, XML_FALSE);
    }

    std::optional<juce::String> textOf (const char* bytes, size_t size)
    {
        auto text = outsidetext::strict (bytes, size);
        if (! text)
            stop (notUtf8Text);
        return text;
    }

    std::optional<juce::String> textOf (const char* zeroTerminated) { return textOf (zeroTerminated, std::strlen (zeroTerminated)); }

    void start (const XML_Char* name, const XML_Char** attributes)
    {
        if (open.size() >= static_cast<size_t> (deepestNesting))
            return stop (nestedTooDeep());
        if (! keepPendingText())
            return;

        const auto tag = textOf (name);
        if (! tag)
            return;
        if (XML_GetSpecifiedAttributeCount (parser) > 2 * mostAttributes)
            return stop ("<" + *tag + "> holds more than " + juce::String (mostAttributes) + " attributes");
        auto element = std::make_unique<juce::XmlElement> (*tag);
        for (auto* attribute = attributes; *attribute != nullptr; attribute += 2)
        {
            const auto attributeName = textOf (attribute[0]);
            const auto value = textOf (attribute[1]);
            if (! attributeName || ! value)
                return;
            element->setAttribute (juce::Identifier (*attributeName), *value);
        }
        if (open.empty())
            rootName = *tag;
        open.push_back ({ std::move (element), {} });
    }

    void end()
    {
        if (! keepPendingText())
            return;
        auto ended = std::move (open.back());
        open.pop_back();
        for (auto child = ended.children.rbegin(); child != ended.children.rend(); ++child)
            ended.element->prependChildElement (child->release());
        if (open.empty())
            root = std::move (ended.element);
        else
            open.back().children.push_back (std::move (ended.element));
    }

    // The text since the last tag becomes a text element, as JUCE's reader
    // made one, unless it is only space between elements.
    bool keepPendingText()
    {
        if (pendingText.find_first_not_of (" \t\r\n") == std::string::npos || open.empty())
        {
            pendingText.clear();
            return true;
        }
        const auto text = textOf (pendingText.data(), pendingText.size());
        pendingText.clear();
        if (! text)
            return false;
        open.back().children.push_back (std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (*text)));
        return true;
    }

    const XML_Parser parser;
    std::unique_ptr<juce::XmlElement> root;
    std::vector<OpenElement> open;
    std::string pendingText;
    juce::String rootName;
    juce::String why;
};

bool isNameStartByte (char c)
{
    const auto u = static_cast<unsigned char> (c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
}

bool isNameByte (char c)
{
    return isNameStartByte (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The document's bytes where expat stopped, read only to name in the
// message what it stopped at; expat has judged them already.
class StoppingPlace final
{
public:
    StoppingPlace (std::string_view document, XML_Index offset)
        : bytes (document), at (offset < 0 ? 0 : std::min (static_cast<size_t> (offset), document.size()))
    {
    }

    // Whether the literal begins this many bytes before the place.
    bool holds (std::string_view literal, size_t before = 0) const
    {
        return at >= before && bytes.substr (at - before, literal.size()) == literal;
    }

    // The name at the place: of an attribute given twice, of a closing tag.
    juce::String name() const { return shown (nameFrom (at)); }

    // The start tag that begins at the place, as one cut off does.
    juce::String startTagHere() const { return holds ("<") ? shown (nameFrom (at + 1)) : juce::String(); }

    // The start tag the place lies inside, or empty when it lies in text.
    juce::String enclosingStartTag() const
    {
        const auto open = at == 0 ? std::string_view::npos : bytes.rfind ('<', at - 1);
        if (open == std::string_view::npos || bytes.substr (open, at - open).find ('>') != std::string_view::npos)
            return {};
        return shown (nameFrom (open + 1));
    }

    // The reference expat stopped in: its '&' is at the place, or before it
    // with only what a reference may hold in between.
    juce::String referenceHere() const
    {
        for (size_t start = at;; --start)
        {
            if (start < bytes.size() && bytes[start] == '&')
                return referenceAt (start);
            if (start == 0 || at - start >= longestShown)
                return {};
            const char before = bytes[start - 1];
            if (before != '&' && before != '#' && ! isNameByte (before))
                return {};
        }
    }

    // With no document type, any reference by name but XML's five names an
    // entity that does not exist. Expat stops at the tag that holds it.
    juce::String firstUndefinedReference() const
    {
        for (auto found = bytes.find ('&', at); found != std::string_view::npos; found = bytes.find ('&', found + 1))
        {
            const auto entity = nameFrom (found + 1);
            if (! entity.empty() && entity != "amp" && entity != "lt" && entity != "gt" && entity != "quot" && entity != "apos")
                return referenceAt (found);
        }
        return {};
    }

    bool followsEqualsSign() const
    {
        const auto before = lastBeforeSpace();
        return before != std::string_view::npos && bytes[before] == '=';
    }

    // An attribute's name, with space before it, and then no '='.
    bool followsAttributeName() const
    {
        auto start = lastBeforeSpace();
        if (start == std::string_view::npos || ! isNameByte (bytes[start]))
            return false;
        while (start > 0 && isNameByte (bytes[start - 1]))
            --start;
        return start > 0 && isSpace (bytes[start - 1]);
    }

private:
    static constexpr size_t longestShown = 12;

    static bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    size_t lastBeforeSpace() const { return bytes.substr (0, at).find_last_not_of (" \t\r\n"); }

    std::string_view nameFrom (size_t start) const
    {
        if (start >= bytes.size() || ! isNameStartByte (bytes[start]))
            return {};
        auto end = start;
        while (++end < bytes.size() && isNameByte (bytes[end])) {}
        return bytes.substr (start, end - start);
    }

    juce::String referenceAt (size_t start) const
    {
        auto piece = bytes.substr (start, longestShown);
        const auto end = piece.find_first_of (";<>\"' \t\r\n");
        if (end != std::string_view::npos)
            piece = piece.substr (0, piece[end] == ';' ? end + 1 : end);
        return shown (piece);
    }

    // Pieces of a checked document, but one cut short may end inside a character.
    static juce::String shown (std::string_view piece) { return outsidetext::replacingInvalid (piece.data(), piece.size()); }

    std::string_view bytes;
    size_t at;
};

juce::String notAReference (const juce::String& reference)
{
    return notXml ("\"" + reference + "\" is not a reference XML knows");
}

// The document ended before expat had all it needed.
juce::String whyCutOff (const TreeBuilder& tree, const StoppingPlace& place, XML_Error error)
{
    auto unfinished = place.startTagHere();
    if (unfinished.isEmpty())
        unfinished = tree.innermostOpen();
    if (unfinished.isNotEmpty())
        return "it is cut off before the end of <" + unfinished + ">";
    if (! tree.rootBegan() && error == XML_ERROR_NO_ELEMENTS)
        return notXml ("it holds no element");
    return notXml ("it ends in the middle of a tag");
}

// Markup expat found no token in: the places where hand-edited files go wrong.
juce::String whyNotMarkup (const TreeBuilder& tree, const StoppingPlace& place, XML_Error error, const juce::String& expatsWords)
{
    // In the prolog expat stops at the "<!", inside an element just after it.
    const size_t afterOpening = error == XML_ERROR_SYNTAX ? 0 : 2;
    if (place.holds ("<!DOCTYPE", afterOpening))
        return declaresDocumentType;
    if (place.holds ("<!", afterOpening))
        return notXml ("it holds a declaration (<!) XML does not allow there");
    const auto doesNotBegin = notXml ("it does not begin with an element");
    if (error == XML_ERROR_SYNTAX && ! tree.rootBegan())
        return doesNotBegin;
    if (const auto reference = place.referenceHere(); reference.isNotEmpty())
        return notAReference (reference);
    if (const auto tag = place.enclosingStartTag(); tag.isNotEmpty())
    {
        if (place.holds ("<"))
            return notXml ("a value in <" + tag + "> holds a '<'");
        if (place.followsEqualsSign())
            return notXml ("a value in <" + tag + "> is not in quotes");
        if (place.followsAttributeName())
            return notXml ("an attribute of <" + tag + "> has no value");
        return notXml ("unexpected character in <" + tag + ">");
    }
    if (! tree.rootBegan())
        return doesNotBegin;
    if (place.holds ("<", 1))
        return notXml ("a '<' in the text of <" + tree.innermostOpen() + ">");
    return notXml (expatsWords);
}

juce::String whyExpatStopped (const TreeBuilder& tree, XML_Parser parser, std::string_view document)
{
    if (tree.whyStopped().isNotEmpty())
        return tree.whyStopped();

    const auto error = XML_GetErrorCode (parser);
    const StoppingPlace place (document, XML_GetCurrentByteIndex (parser));
    const auto* const errorText = XML_ErrorString (error);
    const auto expatsWords = juce::String (errorText != nullptr ? errorText : "an error")
                             + ", line " + juce::String (static_cast<juce::int64> (XML_GetCurrentLineNumber (parser)));

    if (tree.rootEnded())
        return notXml ("there is more after the end of <" + tree.nameOfRoot() + ">");
    switch (error)
    {
        case XML_ERROR_NO_ELEMENTS:
        case XML_ERROR_UNCLOSED_TOKEN:
        case XML_ERROR_UNCLOSED_CDATA_SECTION:
        case XML_ERROR_PARTIAL_CHAR:
            return whyCutOff (tree, place, error);
        case XML_ERROR_TAG_MISMATCH:
            return notXml ("<" + tree.innermostOpen() + "> is closed by </" + place.name() + ">");
        case XML_ERROR_DUPLICATE_ATTRIBUTE:
            return notXml ("<" + place.enclosingStartTag() + "> has " + place.name() + " twice");
        case XML_ERROR_UNDEFINED_ENTITY:
            return notAReference (place.firstUndefinedReference());
        case XML_ERROR_BAD_CHAR_REF:
            return notAReference (place.referenceHere());
        case XML_ERROR_SYNTAX:
        case XML_ERROR_INVALID_TOKEN:
            return whyNotMarkup (tree, place, error, expatsWords);
        default:
            return notXml (expatsWords);
    }
}

// Hands the bytes to expat in pieces it can take (it counts in int).
bool parseAll (XML_Parser parser, const char* bytes, size_t size)
{
    constexpr size_t largestPiece = 1 << 20;
    for (;;)
    {
        const auto piece = std::min (size, largestPiece);
        const bool last = piece == size;
        if (XML_Parse (parser, bytes, static_cast<int> (piece), last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK)
            return false;
        if (last)
            return true;
        bytes += piece;
        size -= piece;
    }
}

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
    if (! outsidetext::strict (bytes, size))
        return refused (notUtf8Text);

    // UTF-8 whatever the declaration says: the bytes were checked as UTF-8.
    const std::unique_ptr<XML_ParserStruct, decltype (&XML_ParserFree)> parser (XML_ParserCreate ("UTF-8"), &XML_ParserFree);
    if (parser == nullptr)
        return refused ("there is not enough memory to read it");
    TreeBuilder tree (parser.get());
    if (! parseAll (parser.get(), bytes, size))
        return refused (whyExpatStopped (tree, parser.get(), { bytes, size }));
    return { tree.takeRoot(), {}, false };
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

// The file a save replaces: the file itself, or at the end of its symbolic
// links the file they lead to, which need not exist yet.
juce::File fileToReplace (juce::File file, juce::String& whyNot)
{
    for (int links = 0; links < 40; ++links)
    {
        struct stat link {};
        if (::lstat (file.getFullPathName().toRawUTF8(), &link) != 0 || ! S_ISLNK (link.st_mode))
            return file;
        struct stat folder {};
        if (::stat (file.getParentDirectory().getFullPathName().toRawUTF8(), &folder) != 0)
        {
            whyNot = whyNotWritable (errno);
            return {};
        }
        if (! mayFollowLink ({ link.st_uid, folder.st_uid, folder.st_mode }, ::geteuid()))
        {
            whyNot = "it is a link that another user made in a shared folder";
            return {};
        }
        // Where the link leads is bytes its maker chose: read them here, not
        // through JUCE's own unchecked conversion.
        char target[PATH_MAX + 1];
        const auto length = ::readlink (file.getFullPathName().toRawUTF8(), target, PATH_MAX);
        const auto targetText = length > 0 ? outsidetext::strict (target, static_cast<size_t> (length)) : std::nullopt;
        if (! targetText || targetText->isEmpty())
        {
            whyNot = "it is a link whose target is not a UTF-8 name";
            return {};
        }
        file = file.getParentDirectory().getChildFile (*targetText);
    }
    whyNot = "its links lead round in a circle";
    return {};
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

bool mayFollowLink (const LinkOwners& owners, uid_t user)
{
    const mode_t shared = S_ISVTX | S_IWOTH;
    return owners.link == user || (owners.folderMode & shared) != shared || owners.folder == owners.link;
}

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
