// The command client's names for the rest of the page. The client itself is made once at boot,
// with the page's other services (`app/services`), and reaches screens through their context.
export {
  createCommandClient,
  type CommandClient,
  type ClientOptions,
  type WriteFollower,
  NO_FILE_YET,
  EVENT_EXTERNAL_CHANGE,
  EVENT_CONFLICT_COPY,
  EVENT_WATCHER_HEALTH,
  EVENT_SAVED_COPIES,
  EVENT_FOLDER_ACCESS,
  EVENT_UPDATE_STATE,
  EVENT_QUIT_REQUESTED,
  EVENT_OPENED,
  EVENT_MENU_ACTION,
  VERSION_KEPT_EVENT,
  NOT_GRANTED_TEXT,
  errorText,
  type Unlisten,
} from './command-client';
export { NO_HOST_TEXT, pageHost, type HostKind } from './host';
export { createOwnWrites, type OwnWrite, type OwnWrites } from './own-writes';
export { VaultWriteError } from './vault-write-error';
export * from './records';
