/*
 * Looks up user-visible texts by id in two fixed tables and returns the variant for the language.
 * LoadString scans the string table and returns the Korean column for Korean and the English
 * column for every other language. DialogString does the same for dialog labels, but lets an
 * entry's Japanese text take the place of English. CodePageFor pairs each language with the code
 * page that the downloaded list and history are decoded in. Every lookup is a linear scan: the
 * first matching entry wins, and an id that is not in the table yields an empty string.
 */
#include "core/strings.h"

#include <cstddef>

namespace updater {

namespace {

// One row of the string table: a StringId value and its text per language. There is no Japanese
// column, so Japanese reads the English text.
struct Entry {
    int id;
    const char* english;
    const char* korean;
};

// Japanese resources carry the English texts; Korean ones are translated, and name their own
// history file so that each language fetches its own.
const Entry kStrings[] = {
    {IDS_ABOUTBOX, "Brindlewick Update Manager Info(&A)...", "Brindlewick 업데이트 관리자 정보(&A)..."},
    {IDS_COLUMN_PRODUCT, "Product Name", "제품 이름"},
    {IDS_COLUMN_VERSION, "Version", "버전"},
    {IDS_COLUMN_TYPE, "Update Type", "업데이트 종류"},
    {IDS_NOTHING_CHOSEN, "You do not have to update files.", "업데이트할 파일이 없습니다."},
    {IDS_VARIOUS_PRODUCTS, "etc. Various Brindlewick product", "등 여러 Brindlewick 제품"},
    {IDS_CAN_UPDATE, "You can update products.", "제품을 업데이트할 수 있습니다."},
    {IDS_UPDATE_FAILED, "Brindlewick Update ManagerHas failed to update. \nPlease try again later.",
     "Brindlewick 업데이트 관리자가 업데이트하지 못했습니다. \n잠시 후 다시 시도하십시오."},
    {IDS_PROGRAMS_CLOSED, "Brindlewick to update products will be shut down.",
     "제품을 업데이트하기 위해 Brindlewick 프로그램을 종료합니다."},
    {IDS_FILE_IN_USE, "A file or a program is running.\n Click on the OK button,\n Please close the files or programs before.",
     "파일이나 프로그램이 실행 중입니다.\n 확인 버튼을 누른 다음,\n 먼저 파일이나 프로그램을 닫으십시오."},
    {IDS_UPDATE_DONE, "We have completed the update.", "업데이트를 마쳤습니다."},
    {IDS_MUST_DOWNLOAD, "I have to download the file.", "파일을 내려받아야 합니다."},
    {IDS_EXCLUSIVE_CHOSEN, "Update products exclusive is already selected.", "단독으로 업데이트할 제품이 이미 선택되어 있습니다."},
    {IDS_EXCLUSIVE_OFFERED, "Exclusive updates are available. Would you like to choose?",
     "단독 업데이트가 있습니다. 선택하시겠습니까?"},
    {IDS_HISTORY_FILE, "history_e.txt", "history.txt"},
    {IDS_NOTHING_DUE, "You do not have to update the product.", "업데이트할 제품이 없습니다."},
    {IDS_NO_TEMP_FOLDER, "You can not create a temporary directory.", "임시 폴더를 만들 수 없습니다."},
    {IDS_NO_CONNECTION, "Update can not connect to the server. \n Please try again later.",
     "업데이트 서버에 연결할 수 없습니다. \n 잠시 후 다시 시도하십시오."},
    {IDS_ACCESS_BLOCKED, "Update on the server access was blocked.\n Please try again later.",
     "업데이트 서버 접근이 차단되었습니다.\n 잠시 후 다시 시도하십시오."},
    {IDS_NO_LIST, "You can not get a list of updates.\n Please try again later.",
     "업데이트 목록을 가져올 수 없습니다.\n 잠시 후 다시 시도하십시오."},
    {IDS_NEW_MANAGER, "New Version of the Brindlewick Update Manager \nWould you like to Update now?",
     "Brindlewick 업데이트 관리자의 새 버전이 있습니다. \n지금 업데이트하시겠습니까?"},
    {IDS_NEW_PRODUCT, "New Version of the Brindlewick product \nWould you like to update now?",
     "Brindlewick 제품의 새 버전이 있습니다. \n지금 업데이트하시겠습니까?"},
};

// One dialog label. The japanese text is used only when the language is Japanese and the pointer
// is not null.
struct DialogEntry {
    DialogText text;
    const char* english;
    const char* japanese;  // nullptr: as English
    const char* korean;
};

// Only SetPreferences has its own Japanese text. Every other label shows English under Japanese.
const DialogEntry kDialogTexts[] = {
    {DialogText::AboutCaption, "Brindlewick Update Manager Info", nullptr, "Brindlewick 업데이트 관리자 정보"},
    {DialogText::AboutVersion, "Brindlewick Update Manager Version 4.0", nullptr, "Brindlewick 업데이트 관리자 버전 4.0"},
    {DialogText::AboutLegal, "Copyright (C) Brindlewick. All rights reserved.", nullptr,
     "Copyright (C) Brindlewick. All rights reserved."},
    {DialogText::AboutSupport, "Support: support@brindlewick.com", nullptr, "기술 지원: support@brindlewick.com"},
    {DialogText::Ok, "OK", nullptr, "확인"},
    {DialogText::MainCaption, "Brindlewick Update Manager", nullptr, "Brindlewick 업데이트 관리자"},
    {DialogText::Close, "Close(&C)", nullptr, "닫기(&C)"},
    {DialogText::ProductsCanBeUpdated, "This set of products can be updated.", nullptr, "다음 제품을 업데이트할 수 있습니다."},
    {DialogText::SetPreferences, "Set preferences(&S)...", "Configure(&S)", "환경 설정(&S)..."},
    {DialogText::Update, "Update(&U)", nullptr, "업데이트(&U)"},
    {DialogText::PreviewLabel, "Brindlewick Product Suite Update Preview:", nullptr, "Brindlewick 제품군 업데이트 미리 보기:"},
    {DialogText::ProductLabel, "Product to update:", nullptr, "업데이트할 제품:"},
    {DialogText::DownloadCaption, "Brindlewick Update Manager", nullptr, "Brindlewick 업데이트 관리자"},
};

}  // namespace

// For example, IDS_HISTORY_FILE gives a different file name under Korean than under any other
// language, so the history downloaded and read depends on the language.
std::string LoadString(int id, platform::UiLanguage language) {
    for (const Entry& e : kStrings) {
        // Every language other than Korean, Japanese included, takes the English column.
        if (e.id == id) return language == platform::UiLanguage::Korean ? e.korean : e.english;
    }
    // An id outside the table gives an empty string.
    return {};
}

// The checks run in this order: Korean first, then Japanese only when the entry has a non-null
// override, then English for everything else.
std::string DialogString(DialogText text, platform::UiLanguage language) {
    for (const DialogEntry& e : kDialogTexts) {
        if (e.text != text) continue;
        if (language == platform::UiLanguage::Korean) return e.korean;
        if (language == platform::UiLanguage::Japanese && e.japanese) return e.japanese;
        return e.english;
    }
    // Every enumerator has an entry, so only a value cast from outside the enumeration reaches
    // this line.
    return {};
}

// Korean maps to Cp949; every other language, Japanese included, maps to Cp1252.
platform::CodePage CodePageFor(platform::UiLanguage language) {
    return language == platform::UiLanguage::Korean ? platform::CodePage::Cp949 : platform::CodePage::Cp1252;
}

}  // namespace updater
