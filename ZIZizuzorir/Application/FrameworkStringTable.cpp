/*
 * Holds the program's built-in texts in nine languages, and decides which string table the
 * application reads. The constant rows are turned once into a table keyed by text id and then by
 * language, and that table is shared by whoever asks for it. Beside it stands a single slot for a
 * table installed by the application. A lookup through the slot gives the installed table, or the
 * built-in one while the slot is empty, so callers get a framework table without anything having
 * been installed first.
 */
#include "ZIZizuzorir/Application/FrameworkStringTable.h"

#include <iterator>

namespace VX
{
namespace
{
// The position in this list is what ties a text to its language: the text at index 2 of a row is
// stored as German because kLcidGerman stands at index 2 here. Reordering the list, or inserting a
// language anywhere but at the end, shifts the meaning of the rows unless each of them is changed
// in the same way. Nothing in the types catches such a mismatch, since all texts are plain
// strings.
constexpr int32_t kLanguages[] = {
    kLcidEnglish,
    kLcidSpanish,
    kLcidGerman,
    kLcidJapanese,
    kLcidFrench,
    kLcidItalian,
    kLcidKorean,
    kLcidChineseTraditional,
    kLcidChineseSimplified,
};
// Taken from the list, so the row width and the fill loop follow when a language is added. With
// the nine languages above it is 9. A row with more texts than that does not compile, but a
// shorter one does, and its missing places become null pointers; a new language therefore needs a
// text added to each row by hand.
constexpr size_t kLanguageCount = std::size(kLanguages);

// A plain aggregate of pointers to string literals, which lets the whole table be a compile-time
// constant. It needs no construction at start-up, so it can be read even while other static
// objects are still being initialised.
struct BuiltInText
{
    // The key that callers pass to GetString, such as STARTUP_ERROR in the host's start-up error
    // box. It has to match the caller's spelling. In the host, a failed lookup leaves the English
    // text written there in place, so a renamed id would show up as an untranslated message and
    // not as an error.
    const WCHAR* id;
    // The pointers refer to literals, which live as long as the process, so nothing here is owned
    // or released. In the EDIT_CUT row, for example, index 0 is "Cut" for English, index 2
    // "Ausschneiden" for German and index 4 "Couper" for French.
    const WCHAR* texts[kLanguageCount]; // in the order of kLanguages
};

// The texts of every language keep the English placeholders (printf style: %d, %s) in their
// order; function names stay as they are.
// clang-format off
constexpr BuiltInText kTexts[] = {
    {u"UNDO_IN_PROGRESS", {u"Undo in progress...", u"Deshaciendo...", u"Rückgängig machen läuft...", u"元に戻しています...", u"Annulation en cours...", u"Annullamento in corso...", u"실행 취소 중...", u"正在復原...", u"正在撤销..."}},
    {u"REDO_IN_PROGRESS", {u"Redo in progress...", u"Rehaciendo...", u"Wiederherstellen läuft...", u"やり直しています...", u"Rétablissement en cours...", u"Ripristino in corso...", u"다시 실행 중...", u"正在取消復原...", u"正在重做..."}},
    {u"EXCEPTION_ID", {u"The application has encountered Error ID %d.  Please contact Pellam Technical Support.", u"La aplicación ha encontrado el error con ID %d.  Póngase en contacto con el servicio técnico de Pellam.", u"In der Anwendung ist der Fehler mit der ID %d aufgetreten.  Bitte wenden Sie sich an den technischen Support von Pellam.", u"アプリケーションでエラー ID %d が発生しました。Pellam テクニカル サポートにお問い合わせください。", u"L'application a rencontré l'erreur ID %d.  Veuillez contacter le support technique de Pellam.", u"L'applicazione ha riscontrato l'errore ID %d.  Contattare l'assistenza tecnica di Pellam.", u"응용 프로그램에서 오류 ID %d이(가) 발생했습니다. Pellam 기술 지원에 문의하십시오.", u"應用程式發生錯誤 ID %d。請聯絡 Pellam 技術支援。", u"应用程序遇到错误 ID %d。请联系 Pellam 技术支持。"}},
    {u"EDIT_CUT", {u"Cut", u"Cortar", u"Ausschneiden", u"切り取り", u"Couper", u"Taglia", u"자르기", u"剪下", u"剪切"}},
    {u"EDIT_COPY", {u"Copy", u"Copiar", u"Kopieren", u"コピー", u"Copier", u"Copia", u"복사", u"複製", u"复制"}},
    {u"EDIT_PASTE", {u"Paste", u"Pegar", u"Einfügen", u"貼り付け", u"Coller", u"Incolla", u"붙여넣기", u"貼上", u"粘贴"}},
    {u"EDIT_DELETE", {u"Delete", u"Eliminar", u"Löschen", u"削除", u"Supprimer", u"Elimina", u"삭제", u"刪除", u"删除"}},
    {u"STARTUP_ERROR", {u"The application encountered problems during startup and will now close.", u"La aplicación ha encontrado problemas durante el inicio y se cerrará.", u"Beim Starten der Anwendung sind Probleme aufgetreten. Sie wird jetzt beendet.", u"アプリケーションの起動中に問題が発生したため、終了します。", u"L'application a rencontré des problèmes au démarrage et va maintenant se fermer.", u"Si sono verificati problemi durante l'avvio dell'applicazione, che verrà ora chiusa.", u"응용 프로그램을 시작하는 동안 문제가 발생하여 지금 종료됩니다.", u"應用程式在啟動時發生問題，現在將關閉。", u"应用程序在启动时遇到问题，现在将关闭。"}},
    {u"STARTUP_ERROR_CAPTION", {u"Error", u"Error", u"Fehler", u"エラー", u"Erreur", u"Errore", u"오류", u"錯誤", u"错误"}},
    {u"ERRORPNG_OPEN", {u"[read_png_file] File %s could not be opened for reading", u"[read_png_file] No se pudo abrir el archivo %s para lectura", u"[read_png_file] Die Datei %s konnte nicht zum Lesen geöffnet werden", u"[read_png_file] ファイル %s を読み取り用に開けませんでした", u"[read_png_file] Impossible d'ouvrir le fichier %s en lecture", u"[read_png_file] Impossibile aprire il file %s in lettura", u"[read_png_file] 파일 %s을(를) 읽기용으로 열 수 없습니다", u"[read_png_file] 無法開啟檔案 %s 進行讀取", u"[read_png_file] 无法打开文件 %s 进行读取"}},
    {u"ERRORPNG_NOT_PNG", {u"[read_png_file] File %s is not recognized as a PNG file", u"[read_png_file] El archivo %s no se reconoce como archivo PNG", u"[read_png_file] Die Datei %s wurde nicht als PNG-Datei erkannt", u"[read_png_file] ファイル %s は PNG ファイルとして認識されません", u"[read_png_file] Le fichier %s n'est pas reconnu comme fichier PNG", u"[read_png_file] Il file %s non è riconosciuto come file PNG", u"[read_png_file] 파일 %s은(는) PNG 파일로 인식되지 않습니다", u"[read_png_file] 無法將檔案 %s 辨識為 PNG 檔案", u"[read_png_file] 无法将文件 %s 识别为 PNG 文件"}},
    {u"ERRORPNG_READ_STRUCT", {u"[read_png_file] png_create_read_struct failed", u"[read_png_file] Error en png_create_read_struct", u"[read_png_file] png_create_read_struct ist fehlgeschlagen", u"[read_png_file] png_create_read_struct に失敗しました", u"[read_png_file] Échec de png_create_read_struct", u"[read_png_file] png_create_read_struct non riuscita", u"[read_png_file] png_create_read_struct 실패", u"[read_png_file] png_create_read_struct 失敗", u"[read_png_file] png_create_read_struct 失败"}},
    {u"ERRORPNG_INFO_STRUCT_READ", {u"[read_png_file] png_create_info_struct failed", u"[read_png_file] Error en png_create_info_struct", u"[read_png_file] png_create_info_struct ist fehlgeschlagen", u"[read_png_file] png_create_info_struct に失敗しました", u"[read_png_file] Échec de png_create_info_struct", u"[read_png_file] png_create_info_struct non riuscita", u"[read_png_file] png_create_info_struct 실패", u"[read_png_file] png_create_info_struct 失敗", u"[read_png_file] png_create_info_struct 失败"}},
    {u"ERRORPNG_INIT_IO", {u"[read_png_file] Error during init_io", u"[read_png_file] Error durante init_io", u"[read_png_file] Fehler bei init_io", u"[read_png_file] init_io 中にエラーが発生しました", u"[read_png_file] Erreur pendant init_io", u"[read_png_file] Errore durante init_io", u"[read_png_file] init_io 중 오류 발생", u"[read_png_file] init_io 期間發生錯誤", u"[read_png_file] init_io 期间出错"}},
    {u"ERRORPNG_READ_IMAGE", {u"[read_png_file] Error during read_image", u"[read_png_file] Error durante read_image", u"[read_png_file] Fehler bei read_image", u"[read_png_file] read_image 中にエラーが発生しました", u"[read_png_file] Erreur pendant read_image", u"[read_png_file] Errore durante read_image", u"[read_png_file] read_image 중 오류 발생", u"[read_png_file] read_image 期間發生錯誤", u"[read_png_file] read_image 期间出错"}},
    {u"ERRORPNG_OPEN_FOR_WRITING", {u"[write_png_file] File %s could not be opened for writing", u"[write_png_file] No se pudo abrir el archivo %s para escritura", u"[write_png_file] Die Datei %s konnte nicht zum Schreiben geöffnet werden", u"[write_png_file] ファイル %s を書き込み用に開けませんでした", u"[write_png_file] Impossible d'ouvrir le fichier %s en écriture", u"[write_png_file] Impossibile aprire il file %s in scrittura", u"[write_png_file] 파일 %s을(를) 쓰기용으로 열 수 없습니다", u"[write_png_file] 無法開啟檔案 %s 進行寫入", u"[write_png_file] 无法打开文件 %s 进行写入"}},
    {u"ERRORPNG_WRITE_STRUCT", {u"[write_png_file] png_create_write_struct failed", u"[write_png_file] Error en png_create_write_struct", u"[write_png_file] png_create_write_struct ist fehlgeschlagen", u"[write_png_file] png_create_write_struct に失敗しました", u"[write_png_file] Échec de png_create_write_struct", u"[write_png_file] png_create_write_struct non riuscita", u"[write_png_file] png_create_write_struct 실패", u"[write_png_file] png_create_write_struct 失敗", u"[write_png_file] png_create_write_struct 失败"}},
    {u"ERRORPNG_INFO_STRUCT_WRITE", {u"[write_png_file] png_create_info_struct failed", u"[write_png_file] Error en png_create_info_struct", u"[write_png_file] png_create_info_struct ist fehlgeschlagen", u"[write_png_file] png_create_info_struct に失敗しました", u"[write_png_file] Échec de png_create_info_struct", u"[write_png_file] png_create_info_struct non riuscita", u"[write_png_file] png_create_info_struct 실패", u"[write_png_file] png_create_info_struct 失敗", u"[write_png_file] png_create_info_struct 失败"}},
    {u"ERRORPNG_WRITE_HEADER", {u"[write_png_file] Error during writing header", u"[write_png_file] Error al escribir el encabezado", u"[write_png_file] Fehler beim Schreiben des Headers", u"[write_png_file] ヘッダーの書き込み中にエラーが発生しました", u"[write_png_file] Erreur lors de l'écriture de l'en-tête", u"[write_png_file] Errore durante la scrittura dell'intestazione", u"[write_png_file] 헤더를 쓰는 중 오류 발생", u"[write_png_file] 寫入標頭時發生錯誤", u"[write_png_file] 写入标头时出错"}},
    {u"ERRORPNG_WRITE_BYTES", {u"[write_png_file] Error during writing bytes", u"[write_png_file] Error al escribir los bytes", u"[write_png_file] Fehler beim Schreiben der Bytes", u"[write_png_file] バイトの書き込み中にエラーが発生しました", u"[write_png_file] Erreur lors de l'écriture des octets", u"[write_png_file] Errore durante la scrittura dei byte", u"[write_png_file] 바이트를 쓰는 중 오류 발생", u"[write_png_file] 寫入位元組時發生錯誤", u"[write_png_file] 写入字节时出错"}},
    {u"ERRORPNG_END_OF_WRITE", {u"[write_png_file] Error during end of write", u"[write_png_file] Error al finalizar la escritura", u"[write_png_file] Fehler beim Abschließen des Schreibvorgangs", u"[write_png_file] 書き込みの終了中にエラーが発生しました", u"[write_png_file] Erreur lors de la fin de l'écriture", u"[write_png_file] Errore durante la fine della scrittura", u"[write_png_file] 쓰기를 마치는 중 오류 발생", u"[write_png_file] 結束寫入時發生錯誤", u"[write_png_file] 结束写入时出错"}},
    {u"GL_ERROR_CAPTION", {u"OpenGL Error", u"Error de OpenGL", u"OpenGL-Fehler", u"OpenGL エラー", u"Erreur OpenGL", u"Errore OpenGL", u"OpenGL 오류", u"OpenGL 錯誤", u"OpenGL 错误"}},
    {u"GL_ERROR_MESSAGE_GET_PROC_ADDRESS", {u"wglGetProcAddress(\"wglGetExtensionsStringARB\") failed with error %d: %s.", u"wglGetProcAddress(\"wglGetExtensionsStringARB\") falló con el error %d: %s.", u"wglGetProcAddress(\"wglGetExtensionsStringARB\") ist mit dem Fehler %d fehlgeschlagen: %s.", u"wglGetProcAddress(\"wglGetExtensionsStringARB\") がエラー %d で失敗しました: %s。", u"wglGetProcAddress(\"wglGetExtensionsStringARB\") a échoué avec l'erreur %d : %s.", u"wglGetProcAddress(\"wglGetExtensionsStringARB\") non riuscita con l'errore %d: %s.", u"wglGetProcAddress(\"wglGetExtensionsStringARB\")이(가) 오류 %d(으)로 실패했습니다: %s.", u"wglGetProcAddress(\"wglGetExtensionsStringARB\") 失敗，錯誤 %d：%s。", u"wglGetProcAddress(\"wglGetExtensionsStringARB\") 失败，错误 %d：%s。"}},
    {u"GL_ERROR_MESSAGE_MAKE_CONTEXT_CURRENT", {u"wglMakeCurrent failed with error %d: %s.", u"wglMakeCurrent falló con el error %d: %s.", u"wglMakeCurrent ist mit dem Fehler %d fehlgeschlagen: %s.", u"wglMakeCurrent がエラー %d で失敗しました: %s。", u"wglMakeCurrent a échoué avec l'erreur %d : %s.", u"wglMakeCurrent non riuscita con l'errore %d: %s.", u"wglMakeCurrent이(가) 오류 %d(으)로 실패했습니다: %s.", u"wglMakeCurrent 失敗，錯誤 %d：%s。", u"wglMakeCurrent 失败，错误 %d：%s。"}},
    {u"GL_ERROR_MESSAGE_SET_PIXEL_FORMAT", {u"SetPixelFormat failed.", u"SetPixelFormat falló.", u"SetPixelFormat ist fehlgeschlagen.", u"SetPixelFormat に失敗しました。", u"Échec de SetPixelFormat.", u"SetPixelFormat non riuscita.", u"SetPixelFormat 실패.", u"SetPixelFormat 失敗。", u"SetPixelFormat 失败。"}},
    {u"GL_ERROR_MESSAGE_CREATE_CONTEXT", {u"wglCreateContext failed.", u"wglCreateContext falló.", u"wglCreateContext ist fehlgeschlagen.", u"wglCreateContext に失敗しました。", u"Échec de wglCreateContext.", u"wglCreateContext non riuscita.", u"wglCreateContext 실패.", u"wglCreateContext 失敗。", u"wglCreateContext 失败。"}},
    {u"GL_ERROR_MESSAGE_CHOOSE_PIXEL_FORMAT", {u"ChoosePixelFormat failed.", u"ChoosePixelFormat falló.", u"ChoosePixelFormat ist fehlgeschlagen.", u"ChoosePixelFormat に失敗しました。", u"Échec de ChoosePixelFormat.", u"ChoosePixelFormat non riuscita.", u"ChoosePixelFormat 실패.", u"ChoosePixelFormat 失敗。", u"ChoosePixelFormat 失败。"}},
    {u"GL_ERROR_UPDATE_DRIVER", {u"Updating your video card driver, with the latest driver from the manufacturer of your video card, may solve this issue.", u"Actualizar el controlador de la tarjeta de vídeo con el controlador más reciente de su fabricante puede resolver este problema.", u"Eine Aktualisierung des Grafikkartentreibers auf den neuesten Treiber des Grafikkartenherstellers kann dieses Problem beheben.", u"ビデオ カードのドライバーを製造元の最新のドライバーに更新すると、この問題が解決する場合があります。", u"La mise à jour du pilote de votre carte graphique avec le dernier pilote de son fabricant peut résoudre ce problème.", u"L'aggiornamento del driver della scheda video con il driver più recente del produttore potrebbe risolvere il problema.", u"비디오 카드 제조업체의 최신 드라이버로 비디오 카드 드라이버를 업데이트하면 이 문제가 해결될 수 있습니다.", u"使用顯示卡製造商提供的最新驅動程式更新顯示卡驅動程式，可能可以解決此問題。", u"使用显卡制造商提供的最新驱动程序更新显卡驱动程序，可能会解决此问题。"}},
    {u"HOURS_SINGULAR", {u"Hour", u"hora", u"Stunde", u"時間", u"heure", u"Ora", u"시간", u"小時", u"小时"}},
    {u"HOURS_PLURAL", {u"Hours", u"horas", u"Stunden", u"時間", u"heures", u"Ore", u"시간", u"小時", u"小时"}},
    {u"MINUTES_SINGULAR", {u"Minute", u"minuto", u"Minute", u"分", u"minute", u"Minuto", u"분", u"分鐘", u"分钟"}},
    {u"MINUTES_PLURAL", {u"Minutes", u"minutos", u"Minuten", u"分", u"minutes", u"Minuti", u"분", u"分鐘", u"分钟"}},
    {u"SECONDS_SINGULAR", {u"Second", u"segundo", u"Sekunde", u"秒", u"seconde", u"Secondo", u"초", u"秒", u"秒"}},
    {u"SECONDS_PLURAL", {u"Seconds", u"segundos", u"Sekunden", u"秒", u"secondes", u"Secondi", u"초", u"秒", u"秒"}},
    {u"REMAINING", {u"Remaining", u"Restante", u"Verbleibend", u"残り", u"Restant", u"Rimanente", u"남음", u"剩餘", u"剩余"}},
};
// clang-format on

LStringTable::Entries BuiltInEntries()
{
    // Reshapes the constant rows into the form LStringTable::Create takes: from texts found by
    // position to texts found by language id. The result is built afresh on each call;
    // CreateFrameworkStringTable calls this only while initialising its static, so the work is not
    // repeated once that has succeeded.
    LStringTable::Entries entries;
    // Goes over the array itself, with no separate row count to maintain: a row added to kTexts is
    // picked up here without further change.
    for (const BuiltInText& row : kTexts)
    {
        // Taken by reference, because the loop below must fill the entry held in the collection; a
        // copy would be lost at the end of the pass. Ids should stay unique among the rows, as
        // each row is meant to fill an entry of its own.
        LStringTable::Entry& entry = entries[StringW(row.id)];
        // The same index reads both arrays, and this is where position becomes language. For
        // EDIT_PASTE with language = 1, kLanguages[1] is kLcidSpanish and texts[1] is "Pegar", so
        // "Pegar" is stored under the Spanish id. The order of the list has no meaning past this
        // point.
        for (size_t language = 0; language < kLanguageCount; ++language)
            entry.texts[kLanguages[language]] = StringW(row.texts[language]);
    }
    return entries;
}

// The one place where the installed table is kept. It is handed out as a reference so that the
// setter can assign through it and the getter sees the change; returning a copy would leave the
// setter without effect.
RCPtr<LStringTable>& ApplicationTable()
{
    // A local static is constructed on the first call, so the slot is ready even when it is used
    // during the initialisation of another file's statics. It starts out null, which the getter
    // reads as "nothing installed".
    static RCPtr<LStringTable> table;
    return table;
}
}

// Despite its name this makes a table only once: later calls return the same object. Callers
// therefore share it, and a change made to it through one pointer is seen through the others.
RCPtr<LStringTable> CreateFrameworkStringTable()
{
    // The language runs this initialiser once, even if several threads arrive together. Should
    // building the entries or the table throw, the static counts as not initialised and the next
    // call tries again. The static pointer keeps a reference of its own, so the table outlives
    // callers that let go of theirs.
    static const RCPtr<LStringTable> table = LStringTable::Create(BuiltInEntries());
    return table;
}

// Gives the table to use now. The choice is made anew at each call, so a caller that keeps the
// returned pointer stays with the table it got, even after another one is installed.
RCPtr<LStringTable> GetApplicationFrameworkStringTable()
{
    // The built-in table is asked for only when the slot is null, so it is not built by this call
    // while an installed table is present. An installed table replaces the built-in one as a
    // whole: ids it lacks are not looked up in the built-in texts here.
    return ApplicationTable() ? ApplicationTable() : CreateFrameworkStringTable();
}

// Installs the table for later calls of the getter. Passing null empties the slot, which brings
// the built-in texts back.
void SetApplicationFrameworkStringTable(const RCPtr<LStringTable>& table)
{
    // The assignment drops the slot's reference to the previous table and takes one to the new, so
    // the caller may release its own pointer afterwards.
    ApplicationTable() = table;
}
}
