#pragma once
/// The message texts of a conversion run: built-in English defaults, replaced
/// by section [fConvert] of the interface language file. The run reads them
/// once before any worker starts; the workers only read them.
#include <string>

namespace tv {

struct TConvertTexts {
    std::string Label1 = "Starting...";
    std::string Label2 = "The conversion has been completed.";
    std::string Label3 = "of";
    std::string Label4 = "files were successfully processed.";
    std::string Label8 = "Reading file...";
    std::string Label10 = "This file format is not supported. Please send a sample file to Tervalon support.";
    std::string Label11 = "Fail";
    std::string Label12 = "Error:";
    std::string Label13 = "Applying editing actions:";
    std::string Label14 = "Converting to";
    std::string Label15 = "Done";
    std::string Label16 = "Saving result to:";
    std::string Label17 = "was skipped";
    std::string Label18 = "Converting from";
    std::string Label19 = "to";
    std::string Label20 = "Moving original file to:";
    std::string Label21 = "Deleting file:";
    std::string Label22 = "File";
    std::string Label23 = "Skipped";
    std::string Label24 = "Page";
    std::string Label25 = "Could not read file";
    std::string Label26 = "Could not apply editing action(s)";
    std::string Label27 = "Could not convert file";
    std::string Label28 = "Saving thumbnail to:";
    std::string Label10_new = "Warning: Access to Tervalon Temp folder";
    std::string Label11_new = "is denied.";
    std::string Label12_new = "Some files would not be converted. To change the Temp folder,";
    std::string Label13_new = "select Menu->Saving Settings->Additional saving settings->Temp folder.";
    std::string Label29 = "File info:";
    std::string Label30 = "Processing time:";
    std::string Label31 = "Total processing time:";
    std::string Label32 = "min.";
    std::string Label33 = "sec.";

    /// Texts without a key in the language file.
    static constexpr const char* kCopying = "Copying result to:";
    static constexpr const char* kNoPermission = "(most likely you do not have permission to write to this folder)";
    static constexpr const char* kNotFound = "File was not found.";
    static constexpr const char* kAllBlank = "All pages are blank. File was skipped.";

    /// Every text from [fConvert] of the language file ("Label1.Text" ...),
    /// each with its current text as default. A missing file changes nothing.
    void load(const std::string& lang_file);
};

/// The run's texts (process-wide).
TConvertTexts& convert_texts();

} // namespace tv
