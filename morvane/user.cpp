// The user record codec, the reset rules and the user line.
#include "morvane/user.h"

#include <cstring>

#include "common/text.h"

namespace morvane {

// Handles a user record as raw bytes and changes nothing in it but the two area fields.
// CHECKBYDATE is a date filter in front of CHANGELASTREADAREA, which compares and sets areas
// through has_area and set_area and counts the change. user_line reads the same bytes, so it must
// run before the reset to show the old area.
USR USR::DecodeFrom(const std::uint8_t* in) {
    USR record;
    std::memcpy(record.bytes.data(), in, kUsrLength);
    return record;
}

void USR::EncodeTo(std::uint8_t* out) const { std::memcpy(out, bytes.data(), kUsrLength); }

std::string_view USR::text(UsrField f, std::size_t max) const {
    std::string_view all = field(f);
    const std::size_t end = all.find('\0');
    if (end != std::string_view::npos) all = all.substr(0, end);
    return all.substr(0, std::min(all.size(), max));
}

void USR::set_area(UsrField f, std::string_view area) {
    // `area` must hold at least two characters; neither index is checked here.
    bytes[f.offset] = static_cast<std::uint8_t>(area[1]);
    bytes[f.offset + 1] = static_cast<std::uint8_t>(area[0]);
}

bool USR::has_area(UsrField f, std::string_view area) const {
    return bytes[f.offset] == static_cast<std::uint8_t>(area[1]) &&
           bytes[f.offset + 1] == static_cast<std::uint8_t>(area[0]);
}

bool is_usr_layout(std::uint8_t STRUCT_LEN) { return STRUCT_LEN == 0 || STRUCT_LEN == 9; }

std::string other_layout_line(std::string_view USERBBSNAME, std::uint8_t STRUCT_LEN) {
    return std::string(USERBBSNAME) +
           " is not a user file of 180-byte records (record length byte " +
           board::INT_TO_STR(STRUCT_LEN) + "); nothing changed.";
}

bool same_day(std::string_view USERDATE, std::string_view DATE) {
    if (USERDATE == DATE) return true;
    // Checking DATE for empty and then the sizes for equality makes both first-character reads
    // valid. For " 5 Aug 91" this accepts "05 Aug 91" but not "15 Aug 91".
    return !DATE.empty() && DATE[0] == ' ' && USERDATE.size() == DATE.size() &&
           USERDATE[0] == '0' && USERDATE.substr(1) == DATE.substr(1);
}

void CHANGELASTREADAREA(USR& USER, const Settings& settings, std::int64_t& CHANGECOUNT) {
    if (USER.has_area(kMsgField, settings.RESETMSGAREA)) return;
    USER.set_area(kMsgField, settings.RESETMSGAREA);
    ++CHANGECOUNT;
    if (settings.DOFILEAREA) USER.set_area(kFilesField, settings.RESETFILEAREA);
}

void CHECKBYDATE(USR& USER, std::string_view YESTERDAY, std::string_view TODAY,
                 const Settings& settings, std::int64_t& CHANGECOUNT) {
    // Uses field, not text, so a byte of code 0 among the nine is compared like any other and
    // prevents a match.
    const std::string_view USERDATE = USER.field(kLdateField).substr(0, 9);
    YESTERDAY = YESTERDAY.substr(0, std::min<std::size_t>(YESTERDAY.size(), 9));
    TODAY = TODAY.substr(0, std::min<std::size_t>(TODAY.size(), 9));
    if (same_day(USERDATE, YESTERDAY) || same_day(USERDATE, TODAY)) {
        CHANGELASTREADAREA(USER, settings, CHANGECOUNT);
    }
}

void user_line(const USR& USER, std::int64_t USERCOUNT, std::string& out) {
    constexpr std::size_t kNameWidth = 36;
    const std::string_view USERNAME = USER.text(kNameField, kShownNameMax);
    const std::string_view LASTONDATE = USER.text(kLdateField, kShownDateMax);
    out.assign("User ");
    out += board::right_aligned(USERCOUNT, 3);
    out += ' ';
    out += USERNAME;
    // The name has at most kShownNameMax (35) characters, so the unsigned subtraction cannot wrap
    // and at least one blank follows; a 10-character name gets 26.
    out.append(kNameWidth - USERNAME.size(), ' ');
    out += ' ';
    out += LASTONDATE;
    out += "  ";
    // The second byte goes first to undo the swap: stored "73" shows as "37".
    out += static_cast<char>(USER.bytes[kMsgField.offset + 1]);
    out += static_cast<char>(USER.bytes[kMsgField.offset]);
}

}  // namespace morvane
