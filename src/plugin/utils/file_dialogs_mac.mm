// AppKit's open panel for OpenFileBrowser. Written to build with and without
// ARC: only autoreleased objects, all inside one autorelease pool.
#include "utils/file_dialogs.h"

#import <AppKit/AppKit.h>
#include <CoreGraphics/CoreGraphics.h>
#import <Foundation/Foundation.h>

namespace Vorlux {
namespace Strings {

namespace {

// nil for text that is not valid UTF-8; adding nil to an array would throw.
NSString* ToNSString(std::string const& text) { return [NSString stringWithUTF8String:text.c_str()]; }

}  // namespace

std::string PlatformOpenPanel(OpenPanelRequest const& request) {
  // AppKit is main-thread only; from any other thread nothing is chosen.
  if (![NSThread isMainThread]) return std::string();
  std::string chosen;
  @autoreleasepool {
    @try {
      // 1. One string per extension.
      NSMutableArray* types = [NSMutableArray array];
      for (std::string const& type : request.types) {
        NSString* extension = ToNSString(type);
        if (extension != nil) [types addObject:extension];
      }
      // 2-4. A panel for one file, limited to the extensions when there are any.
      NSOpenPanel* panel = [NSOpenPanel openPanel];
      if ([types count] > 0) [panel setAllowedFileTypes:types];
      [panel setCanChooseFiles:YES];
      // 5. The start folder is a file-system path: a URL without the file
      // scheme (or with a space in it) would not name it.
      if (!request.start_folder.empty()) {
        NSString* folder = ToNSString(request.start_folder);
        if (folder != nil) [panel setDirectoryURL:[NSURL fileURLWithPath:folder isDirectory:YES]];
      }
      // 6. Above every window, the host's and the engine's included.
      [panel setLevel:CGShieldingWindowLevel()];
      // 7.
      NSString* message = ToNSString(request.message);
      if (message != nil) [panel setMessage:message];
      // 8. Blocks until the user answers; 1 is a confirmation.
      if ([panel runModal] == NSModalResponseOK) {
        // 9. Multiple selection is off: the first path, if any.
        NSArray* urls = [panel URLs];
        for (NSUInteger i = 0; i < [urls count] && chosen.empty(); ++i) {
          NSURL* url = [urls objectAtIndex:i];
          char const* path = [[url path] UTF8String];
          if (path != nullptr) chosen = path;
        }
      }
    } @catch (NSException* exception) {
      // An Objective-C exception must not unwind into the host.
      (void)exception;
      chosen.clear();
    }
  }
  return chosen;
}

}  // namespace Strings
}  // namespace Vorlux
