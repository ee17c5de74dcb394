// The program's version, from the one place the page build knows it. The host's own version
// agrees with it (checked by a test), so a play file says which build created it.
import { version } from '../../package.json';

export const APP_VERSION: string = version;
