// The XML form of persistent objects: writing, reading, defaults, copying and the value texts.
#include "base/persist_object.h"

#include "base/atomic_file.h"
#include "base/interfaced_object_list.h"
#include "base/logger.h"
#include "base/system_utils.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

namespace pxh {

namespace {

// Converts to the UTF-8 byte form that pugixml names and texts take; its counterpart Q turns
// pugixml's UTF-8 C strings back into QString.
std::string U8(const QString& AText) {
    return AText.toUtf8().toStdString();
}
QString Q(const char* AText) {
    return QString::fromUtf8(AText);
}

// Lists are recognised by their dynamic type alone: the const and non-const overloads return null
// for any object that does not derive from TInterfacedObjectListBase.
const TInterfacedObjectListBase* AsList(const TInterfacedObjectKVB& AObject) {
    return dynamic_cast<const TInterfacedObjectListBase*>(&AObject);
}
TInterfacedObjectListBase* AsList(TInterfacedObjectKVB& AObject) {
    return dynamic_cast<TInterfacedObjectListBase*>(&AObject);
}

// Only the class's own descriptor counts: a subclass without one is not serializable.
const TPersistClass* OwnDescriptor(const TInterfacedObjectKVB& AObject) noexcept {
    // The descriptor's type must equal the dynamic type exactly. A subclass that inherits
    // PersistClass() from a persistent parent gets null here, so it has no name, falls back to
    // version 1 and has no properties.
    const TPersistClass* desc = AObject.PersistClass();
    return desc && desc->Type() == std::type_index(typeid(AObject)) ? desc : nullptr;
}

void CheckSerializable(const TInterfacedObjectKVB& AObject) {
    // Throws EPersistError naming the class, so callers such as ForEachProperty and the item loop
    // of ToXMLNode stop before touching an unsupported object.
    if (!TPersistObject::CanSerialize(AObject))
        throw EPersistError(
            QStringLiteral("Can't serialize object of class \"%1\"").arg(AObject.ClassName()));
}

bool SameName(const char* AElementName, const QString& AName) {
    // Element and section names are compared without case, e.g. "main" matches "Main". The pugixml
    // child() lookups elsewhere in this file still match names exactly.
    return Q(AElementName).compare(AName, Qt::CaseInsensitive) == 0;
}

// Days since the zero date-time are the old numeric form.
constexpr const char* DateTimeFormat = "yyyy-MM-dd HH:mm:ss";

QString JoinLines(const QStringList& ALines) {
    // Every line, the last included, ends with CRLF, so ["a", ""] becomes "a\r\n\r\n". SplitLines
    // turns that back into ["a", ""].
    QString text;
    for (const QString& line : ALines)
        text += line + QStringLiteral("\r\n");
    return text;
}

QStringList SplitLines(const QString& AText) {
    QStringList lines;
    qsizetype start = 0;
    // CR, LF and CRLF each end a line. "a\r\nb\n" gives ["a", "b"], "a\n\nb" keeps the empty
    // middle line, an empty text gives an empty list, and a text without a final break keeps its
    // last line.
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const QChar c = AText[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines << AText.mid(start, i - start);
            // A CR directly followed by LF counts as one break, so CRLF does not produce an extra
            // empty line.
            if (c == QLatin1Char('\r') && i + 1 < AText.size() && AText[i + 1] == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    if (start < AText.size())
        lines << AText.mid(start);
    return lines;
}

// Accepts an optional sign, then "$" or "0x" (any case) for hexadecimal, then digits. Surrounding
// blanks are trimmed, but blanks inside the text are rejected. A sign, prefix or text with no
// digits gives nullopt.
template <class T> std::optional<T> ParseInteger(const QString& AText) {
    using U = std::make_unsigned_t<T>;
    QStringView text = QStringView(AText).trimmed();
    bool negative = false;
    if (!text.isEmpty() && (text[0] == QLatin1Char('-') || text[0] == QLatin1Char('+'))) {
        negative = text[0] == QLatin1Char('-');
        text = text.mid(1);
    }
    int base = 10;
    if (text.startsWith(QLatin1Char('$'))) {
        base = 16;
        text = text.mid(1);
    } else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        text = text.mid(2);
    }
    if (text.isEmpty())
        return std::nullopt;
    // Hexadecimal texts give the bits (so "$FFFFFFFF" is -1); decimal ones must fit the range.
    const U limit = base == 16 ? std::numeric_limits<U>::max()
                               : static_cast<U>(std::numeric_limits<T>::max()) + (negative ? 1 : 0);
    U value = 0;
    // Non-ASCII digits are rejected by the unicode() > 127 test even though isDigit() accepts
    // them.
    for (const QChar c : text) {
        const int digit = c.isDigit() ? c.digitValue()
                          : (base == 16 && c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))
                              ? c.toLower().unicode() - 'a' + 10
                              : -1;
        if (digit < 0 || digit >= base || c.unicode() > 127)
            return std::nullopt;
        // The overflow test runs before multiplying. For int32, "2147483648" fails at its last
        // digit: (2147483647 - 8) / 10 = 214748363 is less than 214748364. "-2147483648" passes,
        // because the negative limit is one higher.
        if (value > (limit - static_cast<U>(digit)) / static_cast<U>(base))
            return std::nullopt;
        value = value * static_cast<U>(base) + static_cast<U>(digit);
    }
    // Negation is done in the unsigned type and then cast back, so "-$FF" gives -255 and
    // "$FFFFFFFF" for int32 gives -1.
    return static_cast<T>(negative ? static_cast<U>(U{0} - value) : value);
}

// Identifiers match without case. The result is the index in the table, which is the enumeration's
// ordinal, since tables run from 0.
std::optional<int> IdentifierIndex(std::span<const char* const> AIdentifiers, const QString& AText) {
    for (std::size_t i = 0; i < AIdentifiers.size(); ++i)
        if (AText.compare(Q(AIdentifiers[i]), Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return std::nullopt;
}

// Section element for writing: the element itself, or its child of that exact name (made if missing).
pugi::xml_node SectionForWrite(pugi::xml_node AElement, const QString& ASection) {
    // An empty section, or one named like the element itself, writes into the element. Otherwise
    // the first child of that exact name is reused, so properties sharing a section share one
    // child element.
    if (ASection.isEmpty() || SameName(AElement.name(), ASection))
        return AElement;
    const std::string name = U8(ASection);
    pugi::xml_node child = AElement.child(name.c_str());
    return child ? child : AElement.append_child(name.c_str());
}

pugi::xml_node SectionForRead(pugi::xml_node AElement, const QString& ASection) {
    // A null element stays null. The returned child may also be null when the section is missing,
    // and the readers below then fall back to defaults.
    if (!AElement || ASection.isEmpty() || SameName(AElement.name(), ASection))
        return AElement;
    return AElement.child(U8(ASection).c_str());
}

bool IsTextOnly(pugi::xml_node AElement) {
    // An element with no children counts as not text-only, so an empty element is never read as an
    // empty stored value.
    if (!AElement.first_child())
        return false;
    for (pugi::xml_node child : AElement.children())
        if (child.type() != pugi::node_pcdata && child.type() != pugi::node_cdata)
            return false;
    return true;
}

void ValueToElement(const TPersistProperty& AProp, const TPersistValue& AValue, pugi::xml_node AElement) {
    const std::string name = U8(AProp.XMLName());
    // A null object writes nothing. On reading, the missing element then sets the child's
    // properties to their defaults.
    if (AProp.Kind == TPersistKind::pkObject) {
        const auto& object = std::get<TIntrusivePtr<TInterfacedObjectKVB>>(AValue);
        if (!object)
            return;
        pugi::xml_node child = AElement.append_child(name.c_str());
        // Each nested object records its own class version, which FromXMLNode reads back through
        // StoredVersion to skip properties that version no longer has.
        child.append_attribute("Version") = TPersistObject::GetObjectVersion(*object);
        TPersistObject::ToXMLNode(*object, child);
        return;
    }
    const std::string text = U8(TPersistObject::ValueToText(AProp, AValue));
    if (AProp.Kind == TPersistKind::pkStringList) {
        // A string list always gets a fresh child element holding the CRLF-joined text; an
        // existing child of that name is not reused.
        AElement.append_child(name.c_str()).text() = text.c_str();
    } else if (AProp.Attr.IsXMLAttr) {
        // An XML attribute is overwritten if present and added otherwise, so writing twice into
        // one element keeps a single attribute.
        pugi::xml_attribute attr = AElement.attribute(name.c_str());
        (attr ? attr : AElement.append_attribute(name.c_str())) = text.c_str();
    } else {
        // A property named like its section element stores its text in that element itself;
        // otherwise it uses a child of its name, created if missing.
        pugi::xml_node place =
            SameName(AElement.name(), AProp.XMLName()) ? AElement : AElement.child(name.c_str());
        if (!place)
            place = AElement.append_child(name.c_str());
        place.text() = text.c_str();
    }
}

// The stored text of a simple value, or nullopt when the default applies.
std::optional<QString> StoredText(pugi::xml_node AElement, const QString& AName) {
    if (!AElement)
        return std::nullopt;
    const std::string name = U8(AName);
    // The lookup order is: descend into a child of the property's name if the element is not
    // already so named, then take an attribute of that name, then a child of that name, then the
    // element's own text when it holds only text. For <Main><Port>80</Port></Main> and "Port",
    // place becomes Port, which has no attribute or child of that name, and its text "80" is
    // returned.
    pugi::xml_node place = AElement;
    if (!SameName(AElement.name(), AName)) {
        if (pugi::xml_node child = AElement.child(name.c_str()))
            place = child;
    }
    if (pugi::xml_attribute attr = place.attribute(name.c_str()))
        return Q(attr.value());
    if (pugi::xml_node child = place.child(name.c_str()))
        return Q(child.text().get());
    if (IsTextOnly(place))
        return Q(place.text().get());
    return std::nullopt;
}

// Stores the value of AText, falling back to the default text for an unknown identifier.
void StoreText(const TPersistProperty& AProp, TInterfacedObjectKVB& AObject,
               const std::optional<QString>& AText) {
    std::optional<TPersistValue> value;
    if (AText) {
        // An empty stored text leaves a Boolean or enumeration property unchanged, rather than
        // setting its default.
        if (AText->isEmpty() && (AProp.Kind == TPersistKind::pkBoolean || AProp.Kind == TPersistKind::pkEnum))
            return;
        // Only Booleans, enumerations and date-times reach the default through nullopt. Integers
        // and floats parse bad text as 0, so their default applies only when nothing is stored.
        value = TPersistObject::TextToValue(AProp, *AText);
    }
    if (!value)
        value = TPersistObject::TextToValue(AProp, AProp.Attr.DefValue);
    // Set is called without checking Writable; FromXMLNode lets only writable simple properties
    // reach this point.
    if (value)
        AProp.Set(AObject, *value);
}

void ElementToValue(const TPersistProperty& AProp, TInterfacedObjectKVB& AObject, pugi::xml_node AElement) {
    const QString& name = AProp.XMLName();
    if (AProp.Kind == TPersistKind::pkObject) {
        auto object = std::get<TIntrusivePtr<TInterfacedObjectKVB>>(AProp.Get(AObject));
        // A missing child object is created and stored first. FromXMLNode admits a read-only
        // object property only when it already holds an object, so NewObject and Set run only for
        // writable ones.
        if (!object) {
            object = AProp.NewObject();
            AProp.Set(AObject, object);
        }
        // A missing child element passes a null node, so the nested object's properties are all
        // set to their defaults, with version 1 assumed.
        TPersistObject::FromXMLNode(*object, AElement ? AElement.child(U8(name).c_str()) : pugi::xml_node());
        return;
    }
    if (AProp.Kind == TPersistKind::pkStringList) {
        pugi::xml_node child = AElement ? AElement.child(U8(name).c_str()) : pugi::xml_node();
        // A string list takes the whole text of its child element, or the split default text when
        // the child is missing.
        AProp.Set(AObject, SplitLines(child ? Q(child.text().get()) : AProp.Attr.DefValue));
        return;
    }
    std::optional<QString> text;
    // Any exception while locating the stored text makes the property read as absent, so its
    // default applies instead of the load failing.
    try {
        text = StoredText(AElement, name);
    } catch (...) {
        text.reset();
    }
    StoreText(AProp, AObject, text);
}

int StoredVersion(pugi::xml_node AElement) {
    // A missing element, a missing or empty Version attribute or unparsable text all give version
    // 1, so no property is skipped for versions.
    if (!AElement)
        return 1;
    const char* text = AElement.attribute("Version").value();
    if (!*text)
        return 1;
    return ParseInt32(Q(text)).value_or(1);
}

bool NamesMatch(const TPersistProperty& ASource, const TPersistProperty& ADest) {
    // A source with an explicit XML name matches only a destination with the same explicit name,
    // ignoring case. Otherwise the property names themselves must match.
    if (!ASource.Attr.Name.isEmpty())
        return ADest.Attr.Name.compare(ASource.Attr.Name, Qt::CaseInsensitive) == 0;
    return ADest.Name.compare(ASource.Name, Qt::CaseInsensitive) == 0;
}

pugi::xml_document ParseDocument(const QByteArray& AData) {
    pugi::xml_document doc;
    const pugi::xml_parse_result result = doc.load_buffer(
        AData.constData(), static_cast<std::size_t>(AData.size()), TPersistObject::ParseFlags);
    // A parse failure throws with pugixml's description and the byte offset. Nothing is read into
    // the object, because parsing finishes before any property is set.
    if (!result)
        throw EPersistError(QStringLiteral("XML parse error: %1 at offset %2")
                                .arg(Q(result.description()))
                                .arg(static_cast<qint64>(result.offset)));
    return doc;
}

QByteArray DocumentBytes(const pugi::xml_document& ADoc) {
    std::ostringstream out;
    // Indents by two spaces and writes UTF-8. The declaration appears only if ToXMLDoc added one.
    ADoc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    const std::string text = out.str();
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

std::optional<std::int32_t> ParseInt32(const QString& AText) {
    return ParseInteger<std::int32_t>(AText);
}
std::optional<std::int64_t> ParseInt64(const QString& AText) {
    return ParseInteger<std::int64_t>(AText);
}

// Surrounding blanks are dropped before the emptiness check, so a blank-only name throws as well.
TPersistObjectAttribute::TPersistObjectAttribute(const QString& AName, int AVersion)
    : Name(AName.trimmed())
    , Version(AVersion) {
    if (Name.isEmpty())
        throw EAssertionFailed(QStringLiteral("Name of Serializable Object can't be an empty string."));
}

TPersistClass::TPersistClass(TPersistObjectAttribute AAttr, std::type_index AType,
                             std::vector<TPersistProperty> AProps)
    : FAttr(std::move(AAttr))
    , FType(AType)
    , FProperties(std::move(AProps)) {
    // stable_sort keeps declaration order within equal Order values. The builder puts inherited
    // properties first, so they stay ahead of the class's own unless a smaller Order moves one.
    // For example, a property with Order -1 is placed before parent properties with Order 0.
    std::stable_sort(
        FProperties.begin(), FProperties.end(),
        [](const TPersistProperty& A_, const TPersistProperty& AB) { return A_.Attr.Order < AB.Attr.Order; });
}

bool TPersistObject::CanSerialize(const TInterfacedObjectKVB& AObject) noexcept {
    try {
        // Any list counts as serializable, even with no descriptor of its own; then it has no
        // properties and only its items are handled.
        if (AsList(AObject))
            return true;
        const TPersistClass* desc = OwnDescriptor(AObject);
        if (!desc || desc->Properties().empty())
            return false;
        const TPersistProperty& first = desc->Properties().front();
        // Only the first property is probed: if it is an object, that object must be serializable
        // too, while a null one is accepted. Any exception during the probe gives false.
        if (first.Kind == TPersistKind::pkObject) {
            const auto value = first.Get(AObject);
            const auto& object = std::get<TIntrusivePtr<TInterfacedObjectKVB>>(value);
            return !object || CanSerialize(*object);
        }
        return true;
    } catch (...) {
        return false;
    }
}

QString TPersistObject::GetObjectName(const TInterfacedObjectKVB& AObject) {
    const TPersistClass* desc = OwnDescriptor(AObject);
    return desc ? desc->Attr().Name : QString();
}

int TPersistObject::GetObjectVersion(const TInterfacedObjectKVB& AObject) {
    const TPersistClass* desc = OwnDescriptor(AObject);
    return desc ? desc->Attr().Version : 1;
}

void TPersistObject::ForEachProperty(const TInterfacedObjectKVB& AObject,
                                     const std::function<void(const TPersistProperty&)>& AProc) {
    // Throws for an unsupported object. A list without its own descriptor passes that check and
    // then visits no properties.
    CheckSerializable(AObject);
    const TPersistClass* desc = OwnDescriptor(AObject);
    if (!desc)
        return;
    for (const TPersistProperty& prop : desc->Properties()) {
        // Each property runs in its own try block: a failure is logged with the property's name
        // and the remaining properties are still visited.
        try {
            AProc(prop);
        } catch (...) {
            ZRLogExceptionFormat(std::current_exception(),
                                 QStringLiteral("TPersistObject.ForEachProperty.For %s"), {prop.Name});
        }
    }
}

void TPersistObject::ForEachObjListItem(const TInterfacedObjectKVB& AObject,
                                        const std::function<void(TInterfacedObjectKVB&)>& AProc) {
    // Non-lists have no items, so the callback is never called for them.
    if (const TInterfacedObjectListBase* list = AsList(AObject))
        for (const auto& item : list->PersistItems())
            AProc(*item);
}

void TPersistObject::SetDefault(TInterfacedObjectKVB& AObject) {
    ForEachProperty(AObject, [&AObject](const TPersistProperty& AProp) {
        try {
            // Object properties are defaulted recursively. A null one is created first when
            // writable; a null read-only one is left alone.
            if (AProp.Kind == TPersistKind::pkObject) {
                auto object = std::get<TIntrusivePtr<TInterfacedObjectKVB>>(AProp.Get(AObject));
                if (!object && AProp.Writable()) {
                    object = AProp.NewObject();
                    AProp.Set(AObject, object);
                }
                if (object)
                    SetDefault(*object);
            } else if (AProp.Writable()) {
                // Read-only simple properties keep their values. A default that TextToValue
                // rejects, such as an unknown identifier or an empty Boolean, also leaves the
                // value unchanged.
                if (AProp.Kind == TPersistKind::pkStringList)
                    AProp.Set(AObject, SplitLines(AProp.Attr.DefValue));
                else if (auto value = TextToValue(AProp, AProp.Attr.DefValue))
                    AProp.Set(AObject, *value);
            }
        } catch (...) {
            ZRLogException(std::current_exception(),
                           QStringLiteral(" TPersistObject.SetDefault.ForEachProperty IN"));
        }
    });
}

void TPersistObject::Assign(const TInterfacedObjectKVB& ASource, TInterfacedObjectKVB& ADest) {
    // Assigning an object to itself would clear its list before copying from it, so it returns at
    // once.
    if (&ASource == &ADest)
        return;
    const TPersistClass* destDesc = OwnDescriptor(ADest);
    ForEachProperty(ASource, [&](const TPersistProperty& ASrc) {
        // A destination without its own descriptor receives no property values, but the list items
        // below are still copied when both objects are lists.
        if (!destDesc)
            return;
        const TPersistValue value = ASrc.Get(ASource);
        for (const TPersistProperty& dst : destDesc->Properties()) {
            // Every matching destination property receives the value, so two destination
            // properties with the same XML name both get it.
            if (!dst.Writable() || dst.Kind != ASrc.Kind || !NamesMatch(ASrc, dst))
                continue;
            if (ASrc.Kind == TPersistKind::pkObject) {
                const auto& from = std::get<TIntrusivePtr<TInterfacedObjectKVB>>(value);
                // A null source object leaves the destination's object untouched; it is not
                // cleared.
                if (!from)
                    continue;
                auto to = std::get<TIntrusivePtr<TInterfacedObjectKVB>>(dst.Get(ADest));
                if (!to) {
                    to = dst.NewObject();
                    dst.Set(ADest, to);
                }
                Assign(*from, *to);
            } else if (ASrc.Kind == TPersistKind::pkEnum &&
                       ASrc.Identifiers.data() != dst.Identifiers.data()) {
                // Different enumerations meet by identifier.
                if (auto mapped = TextToValue(dst, ValueToText(ASrc, value)))
                    dst.Set(ADest, *mapped);
            } else {
                dst.Set(ADest, value);
            }
        }
    });
    const TInterfacedObjectListBase* from = AsList(ASource);
    TInterfacedObjectListBase* to = AsList(ADest);
    // The destination list is cleared and refilled with new items copied one by one, so its old
    // items are not reused.
    if (from && to) {
        to->Clear();
        for (const auto& item : from->PersistItems()) {
            auto copy = to->PersistNewItem();
            Assign(*item, *copy);
            to->PersistAdd(copy);
        }
    }
}

void TPersistObject::ToXMLNode(const TInterfacedObjectKVB& AObject, pugi::xml_node AElement) {
    const int version = GetObjectVersion(AObject);
    ForEachProperty(AObject, [&](const TPersistProperty& AProp) {
        // Properties whose MaxVersion lies below the object's class version are not written. For
        // example, MaxVersion 2 with class version 3 omits the property.
        if (AProp.Attr.MaxVersion > 0 && AProp.Attr.MaxVersion < version)
            return;
        ValueToElement(AProp, AProp.Get(AObject), SectionForWrite(AElement, AProp.Attr.Section));
    });
    if (const TInterfacedObjectListBase* list = AsList(AObject)) {
        // Items are written after all properties, under an Items element whose Count attribute
        // holds the list's count.
        pugi::xml_node items = AElement.append_child("Items");
        items.append_attribute("Count") = list->GetCount();
        for (const auto& item : list->PersistItems()) {
            // A non-serializable item throws here. This loop is outside ForEachProperty, so the
            // exception is not caught and logged but stops the whole write.
            CheckSerializable(*item);
            QString name = GetObjectName(*item);
            // Each item element is named after the item's own class, or "Item" when the item has
            // no name of its own. The reader ignores these names.
            pugi::xml_node child =
                items.append_child(U8(name.isEmpty() ? QStringLiteral("Item") : name).c_str());
            child.append_attribute("Version") = GetObjectVersion(*item);
            ToXMLNode(*item, child);
        }
    }
}

void TPersistObject::FromXMLNode(TInterfacedObjectKVB& AObject, pugi::xml_node AElement) {
    // The version comes from the stored element, not the class, so a file written at version 3
    // skips properties with MaxVersion 2.
    const int stored = StoredVersion(AElement);
    ForEachProperty(AObject, [&](const TPersistProperty& AProp) {
        if (AProp.Attr.MaxVersion > 0 && AProp.Attr.MaxVersion < stored)
            return;
        // Read-only properties are skipped, except object properties that already hold an object,
        // which are filled in place.
        if (!AProp.Writable() && !(AProp.Kind == TPersistKind::pkObject &&
                                   std::get<TIntrusivePtr<TInterfacedObjectKVB>>(AProp.Get(AObject))))
            return;
        ElementToValue(AProp, AObject, SectionForRead(AElement, AProp.Attr.Section));
    });
    TInterfacedObjectListBase* list = AsList(AObject);
    if (list && AElement) {
        // Read items are appended and existing items are kept. Every element child becomes an item
        // of the list's PersistNewItem type; text and comment nodes are skipped.
        for (pugi::xml_node child : AElement.child("Items").children()) {
            if (child.type() != pugi::node_element)
                continue;
            auto item = list->PersistNewItem();
            FromXMLNode(*item, child);
            list->PersistAdd(item);
        }
    }
}

void TPersistObject::ToXMLDoc(const TInterfacedObjectKVB& AObject, pugi::xml_document& ADoc) {
    CheckSerializable(AObject);
    const QString name = GetObjectName(AObject);
    // A list without its own descriptor passes CheckSerializable but has no element name, so it
    // cannot be a root element.
    if (name.isEmpty())
        throw EPersistError(
            QStringLiteral("Can't serialize object of class \"%1\"").arg(AObject.ClassName()));
    // The declaration is added only to an empty document. A further call appends another root
    // element after the existing one.
    if (!ADoc.first_child()) {
        pugi::xml_node decl = ADoc.append_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
        decl.append_attribute("encoding") = "UTF-8";
    }
    pugi::xml_node root = ADoc.append_child(U8(name).c_str());
    root.append_attribute("Version") = GetObjectVersion(AObject);
    ToXMLNode(AObject, root);
}

QByteArray TPersistObject::ToXMLBytes(const TInterfacedObjectKVB& AObject) {
    pugi::xml_document doc;
    ToXMLDoc(AObject, doc);
    return DocumentBytes(doc);
}

QString TPersistObject::ToXMLString(const TInterfacedObjectKVB& AObject) {
    return QString::fromUtf8(ToXMLBytes(AObject));
}

void TPersistObject::ToXMLFile(const TInterfacedObjectKVB& AObject, const QString& AFileName) {
    QString error;
    // When WriteFileAtomic reports failure, its error text goes into an EPersistError together
    // with the file name.
    if (!WriteFileAtomic(AFileName, ToXMLBytes(AObject), &error))
        throw EPersistError(QStringLiteral("Can't write \"%1\": %2").arg(AFileName, error));
}

void TPersistObject::FromXMLDoc(TInterfacedObjectKVB& AObject, const pugi::xml_document& ADoc) {
    CheckSerializable(AObject);
    // The root must be a top-level element named exactly like the object's class element; the name
    // match is case-sensitive here.
    const pugi::xml_node root = ADoc.child(U8(GetObjectName(AObject)).c_str());
    if (!root)
        throw EPersistError(QStringLiteral("Wrong XML file format. Can't find root node."));
    FromXMLNode(AObject, root);
}

void TPersistObject::FromXMLBytes(TInterfacedObjectKVB& AObject, const QByteArray& AData) {
    FromXMLDoc(AObject, ParseDocument(AData));
}

void TPersistObject::FromXMLString(TInterfacedObjectKVB& AObject, const QString& AText) {
    // The text is encoded as UTF-8 and takes the same parse path as bytes.
    FromXMLBytes(AObject, AText.toUtf8());
}

bool TPersistObject::FromXMLFile(TInterfacedObjectKVB& AObject, const QString& AFileName, QString* AError) {
    // The serializability check and the missing-file test throw to the caller. Failures to open,
    // parse or read instead return false, as handled below.
    CheckSerializable(AObject);
    if (!QFileInfo::exists(AFileName))
        throw EPersistError(QStringLiteral("File format. Can't find root node."));
    try {
        QFile file(AFileName);
        if (!file.open(QIODevice::ReadOnly))
            throw EPersistError(QStringLiteral("Can't read \"%1\": %2").arg(AFileName, file.errorString()));
        FromXMLBytes(AObject, file.readAll());
        return true;
    } catch (...) {
        // Open and parse errors are logged. When AError is given, the exception is rethrown so its
        // type can be inspected: a standard exception adds its message after the file name, and
        // any other leaves only the file name.
        ZRLogException(std::current_exception(), QStringLiteral(" TPersistObject.FromXMLFile AFileName"));
        if (AError) {
            try {
                throw;
            } catch (const std::exception& e) {
                *AError = QStringLiteral("%1: %2").arg(AFileName, QString::fromUtf8(e.what()));
            } catch (...) {
                *AError = AFileName;
            }
        }
        return false;
    }
}

QString TPersistObject::ValueToText(const TPersistProperty& AProp, const TPersistValue& AValue) {
    switch (AProp.Kind) {
    case TPersistKind::pkInt32:
        return QString::number(std::get<std::int32_t>(AValue));
    case TPersistKind::pkInt64:
        return QString::number(std::get<std::int64_t>(AValue));
    case TPersistKind::pkBoolean:
        return std::get<bool>(AValue) ? QStringLiteral("True") : QStringLiteral("False");
    case TPersistKind::pkEnum: {
        const int ordinal = std::get<TEnumOrdinal>(AValue).Value;
        // An ordinal outside the identifier table throws instead of producing an identifier that
        // could not be read back.
        if (ordinal < 0 || static_cast<std::size_t>(ordinal) >= AProp.Identifiers.size())
            throw EPersistError(
                QStringLiteral("TPersistObject.GetValue: ValueKind(%1) not Supported").arg(ordinal));
        return Q(AProp.Identifiers[static_cast<std::size_t>(ordinal)]);
    }
    case TPersistKind::pkFloat:
        // Fifteen significant digits, the same as TPersistDefault uses for double defaults.
        return QString::number(std::get<double>(AValue), 'g', 15);
    case TPersistKind::pkDateTime: {
        const QDateTime& value = std::get<QDateTime>(AValue);
        // An invalid (null) date-time is written as the zero date-time, which TextToValue reads
        // back as null.
        return (value.isValid() ? value : DateTimeZero()).toString(QLatin1String(DateTimeFormat));
    }
    case TPersistKind::pkString:
        return std::get<QString>(AValue);
    case TPersistKind::pkStringList:
        return JoinLines(std::get<QStringList>(AValue));
    case TPersistKind::pkObject:
        break;
    }
    throw EPersistError(QStringLiteral("TPersistObject.GetValue: ValueKind(%1) not Supported")
                            .arg(static_cast<int>(AProp.Kind)));
}

std::optional<TPersistValue> TPersistObject::TextToValue(const TPersistProperty& AProp,
                                                         const QString& AText) {
    switch (AProp.Kind) {
    case TPersistKind::pkInt32:
        // Unparsable integers become 0, never nullopt, so a bad stored integer does not fall back
        // to the default.
        return ParseInt32(AText).value_or(0);
    case TPersistKind::pkInt64:
        return ParseInt64(AText).value_or(0);
    case TPersistKind::pkBoolean: {
        // Only "False" and "True" are accepted, ignoring case. Anything else, "1" included, gives
        // nullopt.
        static constexpr const char* const booleans[] = {"False", "True"};
        if (auto index = IdentifierIndex(booleans, AText))
            return *index == 1;
        return std::nullopt;
    }
    case TPersistKind::pkEnum:
        if (auto index = IdentifierIndex(AProp.Identifiers, AText))
            return TEnumOrdinal{*index};
        return std::nullopt;
    case TPersistKind::pkFloat: {
        bool ok = false;
        const double value = AText.trimmed().toDouble(&ok);
        // Unparsable text gives 0.0, never nullopt.
        return ok ? value : 0.0;
    }
    case TPersistKind::pkDateTime: {
        const QString text = AText.trimmed();
        // The fixed format comes first, then a number of days since the zero date-time. For
        // example, "1.5" adds 1.5 × 86400000 = 129600000 ms. Zero and values of 3e6 days or more
        // are not converted.
        QDateTime value = QDateTime::fromString(text, QLatin1String(DateTimeFormat));
        if (!value.isValid()) {
            bool ok = false;
            const double days = text.toDouble(&ok);
            if (ok && days != 0 && std::abs(days) < 3.0e6)
                value = DateTimeZero().addMSecs(static_cast<qint64>(std::llround(days * 86400000.0)));
        }
        // The zero date-time and any unparsable text both become a null QDateTime.
        return value.isValid() && value != DateTimeZero() ? value : QDateTime();
    }
    case TPersistKind::pkString:
        // Strings are kept as stored, without trimming.
        return AText;
    case TPersistKind::pkStringList:
        return SplitLines(AText);
    // Object values have no text form. Callers handle them as elements, and reaching this case
    // throws.
    case TPersistKind::pkObject:
        break;
    }
    throw EPersistError(QStringLiteral("TPersistObject.SetValue: Type not Supported"));
}

// The companions handed out by TInterfacedObjectKVB; each holds a reference to its owner.
namespace {

// The message names the object's class; XML(), TXMLPersistence::Check and the companions below use
// it for unsupported objects.
QString NotPreparedForXML(const TInterfacedObjectKVB& AObject) {
    return QStringLiteral("Класс %1 не подготовлен для XML-сериализации").arg(AObject.ClassName());
}

class TCustomPersistence : public TInterfacedObjectKVB {
public:
    explicit TCustomPersistence(TInterfacedObjectKVB* AOwner)
        : FOwner(AOwner) {}

protected:
    // An intrusive reference, so the owner stays alive for as long as a companion handed out for
    // it does.
    TIntrusivePtr<TInterfacedObjectKVB> FOwner;
};

class TXMLPersistence final : public TCustomPersistence, public IXMLPersistence {
public:
    using TCustomPersistence::TCustomPersistence;

    // Each public method of this companion runs Check(true) first, so an unsupported owner throws
    // EPersistError before any reading or writing starts.
    bool Check(bool ARaise) const override {
        const bool ok = TPersistObject::CanSerialize(*FOwner);
        if (!ok && ARaise)
            throw EPersistError(NotPreparedForXML(*FOwner));
        return ok;
    }
    void FromStream(QIODevice& AStream) override {
        Check(true);
        TPersistObject::FromXMLBytes(*FOwner, AStream.readAll());
    }
    void FromDoc(const pugi::xml_document& ADoc) override {
        Check(true);
        TPersistObject::FromXMLDoc(*FOwner, ADoc);
    }
    bool FromFile(const QString& AFileName, QString* AError) override {
        Check(true);
        return TPersistObject::FromXMLFile(*FOwner, AFileName, AError);
    }
    void FromString(const QString& AText) override {
        Check(true);
        TPersistObject::FromXMLString(*FOwner, AText);
    }
    void ToStream(QIODevice& AStream) const override {
        Check(true);
        const QByteArray data = TPersistObject::ToXMLBytes(*FOwner);
        // A short write throws with the device's error text; the bytes already written stay on the
        // device.
        if (AStream.write(data) != data.size())
            throw EPersistError(AStream.errorString());
    }
    void ToDoc(pugi::xml_document& ADoc) const override {
        Check(true);
        TPersistObject::ToXMLDoc(*FOwner, ADoc);
    }
    void ToFile(const QString& AFileName) const override {
        Check(true);
        TPersistObject::ToXMLFile(*FOwner, AFileName);
    }
    QString ToString() const override {
        Check(true);
        return TPersistObject::ToXMLString(*FOwner);
    }
};

class TObjectAssign final : public TCustomPersistence, public IObjectAssign {
public:
    using TCustomPersistence::TCustomPersistence;

    void Assign(const TInterfacedObjectKVB& ASource) override {
        // Both objects are checked here. AssignTo checks neither, leaving the source check to
        // ForEachProperty inside TPersistObject::Assign.
        if (!TPersistObject::CanSerialize(*FOwner))
            throw EAssertionFailed(
                QStringLiteral("Класс %1 не подготовлен для получения значений свойств от другого объекта")
                    .arg(FOwner->ClassName()));
        if (!TPersistObject::CanSerialize(ASource))
            throw EAssertionFailed(
                QStringLiteral("Класс %1 не подготовлен для передачи значений свойств другому объекту")
                    .arg(ASource.ClassName()));
        TPersistObject::Assign(ASource, *FOwner);
    }
    void AssignTo(TInterfacedObjectKVB& ADest) const override { TPersistObject::Assign(*FOwner, ADest); }
};

} // namespace

TIntrusivePtr<IXMLPersistence> TInterfacedObjectKVB::XML() {
    // The object is checked when the companion is handed out, and again by each companion call,
    // since the object's properties may change in between.
    if (!TPersistObject::CanSerialize(*this))
        throw EAssertionFailed(NotPreparedForXML(*this));
    return MakeInterfaced<TXMLPersistence>(this);
}

// Only the receiving object is checked here; TObjectAssign::Assign checks the source when it is
// called.
TIntrusivePtr<IObjectAssign> TInterfacedObjectKVB::ObjAssign() {
    if (!TPersistObject::CanSerialize(*this))
        throw EAssertionFailed(
            QStringLiteral("Класс %1 не подготовлен для получения значений свойств от другого объекта")
                .arg(ClassName()));
    return MakeInterfaced<TObjectAssign>(this);
}

} // namespace pxh
