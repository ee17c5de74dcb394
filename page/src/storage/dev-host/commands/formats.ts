// User format files, kept in the browser's storage in place of the formats folder.
import * as K from '../storage-keys';
import type { DevState } from '../state';
import { command, T, text, type Domain } from '../table';
import { download } from './bytes';

export function formatCommands(s: DevState): Domain {
  const { local, records } = s;
  const all = () => JSON.parse(local.getItem(K.FORMATS_KEY) ?? '{}') as Record<string, string>;
  return {
    commands: {
      list_user_formats: command([], () => {
        const files = all();
        return Object.keys(files)
          .sort((x, y) => (x < y ? -1 : x > y ? 1 : 0))
          .map((fileName) => ({ fileName, content: files[fileName] }));
      }),
      save_user_format: command([['fileName', T], ['content', T]], (a) => {
        const name = text(a.fileName);
        if (!name.endsWith('.json') || name.length <= 5 || name.startsWith('.') || /[/\\\u0000]/.test(name)) {
          throw `${JSON.stringify(name)} is not a format file name`;
        }
        let value: unknown;
        try {
          value = JSON.parse(text(a.content));
        } catch (e) {
          throw `not valid JSON: ${(e as Error).message}`;
        }
        if (value === null || typeof value !== 'object' || Array.isArray(value)) throw 'a format file is a JSON object';
        local.setItem(K.FORMATS_KEY, JSON.stringify({ ...all(), [name]: text(a.content) }));
        return null;
      }),
      trash_user_format: command([['fileName', T]], (a) => {
        const { [text(a.fileName)]: _gone, ...rest } = all();
        local.setItem(K.FORMATS_KEY, JSON.stringify(rest));
        return null;
      }),
      import_format_file: command([], () => {
        if (typeof document === 'undefined') return null;
        return new Promise((resolve) => {
          const input = document.createElement('input');
          input.type = 'file';
          input.accept = '.json,application/json';
          input.addEventListener('cancel', () => resolve(null));
          input.addEventListener('change', async () => {
            const file = input.files?.[0];
            resolve(file ? { fileName: file.name, content: await file.text() } : null);
          });
          input.click();
        });
      }),
      export_format_file: command([['suggestedName', T], ['content', T]], (a) => {
        download(text(a.suggestedName), text(a.content), 'application/json');
        records.exported.push(text(a.suggestedName));
        return `${text(a.suggestedName)} (browser download)`;
      }),
      open_formats_folder: command([], () => null),
    },
  };
}
