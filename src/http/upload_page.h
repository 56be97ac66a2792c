// What a folder's page shows while uploads are allowed: the upload form (in the
// listing, or alone as a drop box when folders are not listed), and its own script.
#pragma once

#include "base/gbk_text.h"
#include "http/answers.h"
#include "http/resolve_target.h"
#include "http/responses.h"

namespace lumivo {

// The form block, UTF-8, to put under a folder page's heading. Without a script it is
// a plain multipart POST of the chosen files to "." (the folder, keeping a private
// address's key); its script sends them one after another over tus 1.0.0 to the same
// address instead, resuming each from the server's offset after a failure, and shows
// each file's progress, speed and the name it was saved under.
Text UploadFormHtml();

// The drop box for the folder that folderTarget names ("/" to a trailing "/"): a page
// with the heading and the form alone, listing nothing.
Bytes DropBoxPage(const Text& folderTarget);

// The answer to a folder target while uploads are allowed and folders are not listed:
// the drop box, never cached (the form goes when uploads are turned off).
Answer DropBoxAnswer(const ResponseTexts& texts, const ResolvedTarget& folder);

}  // namespace lumivo
