#include "standalone/StandaloneSettingsFile.h"

#include "common/ProductFolders.h"
#include "standalone/ConsoleOutput.h"

juce::PropertiesFile::Options makeStandaloneSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = standaloneinfo::displayName;
    options.filenameSuffix = ".settings";
    // An absolute folder: JUCE on Linux would otherwise put it directly in the home folder.
    options.folderName = getProductSystemDirectory().getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}
