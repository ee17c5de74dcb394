// The page's one command client. Every page module reaches the host through these objects.
import { createCommandClient } from './command-client';
import { loadDevHost, pageHost } from './host';

const host = pageHost();

/** Which host this page talks to, fixed as the page loads. */
export const HOST_KIND = host.kind;
/** Whether every call goes to the in-memory development host. */
export const USE_MOCK = host.kind === 'dev';

const client = createCommandClient({ kind: host.kind, native: host.native, loadDevHost });

export const {
  vault,
  tutorials,
  platform,
  versions,
  playStore,
  recovery,
  opened,
  formats,
  exporter,
  settings,
  folderAccess,
  updates,
  telemetry,
  diagnostics,
  quit,
  feedback,
  watcherHealth,
  listen,
  onOpened,
  onExternalChange,
  onConflictCopy,
  folderGrants,
} = client;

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
export { NO_HOST_TEXT } from './host';
export { onOwnWrite, writeState } from './own-writes';
export { VaultWriteError } from './vault-write-error';
export * from './records';
