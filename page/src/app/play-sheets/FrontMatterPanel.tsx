// The Opening Pages sheet: the script's title page, its optional opening notes and where they go.
// It saves for the script it opened on; when another script came to the front meanwhile the
// workspace refuses and the sheet stays open with nothing changed.
import { useRef, useState } from 'react';
import type { FrontMatter } from '../../fountain';
import { Button } from '../../ui/controls/Button';
import { Segmented } from '../../ui/controls/Segmented';
import { Switch } from '../../ui/controls/toggles';
import { Sheet } from '../../ui/sheet/Sheet';
import { FrontPageEditor } from '../parts/FrontPageEditor';
import { fieldsAsFrontMatter, openingPagesPatch, seedFields, titlePageText, type OpeningFields } from './opening-pages';
import '../parts/fields.css';
import './opening-pages.css';

export interface FrontMatterPanelProps {
  frontMatter: FrontMatter;
  /** The open script's key when the sheet opened; taken once. */
  scriptKey: string;
  onSave(patch: Partial<FrontMatter>, forScript: string): boolean | Promise<boolean>;
  onClose(): void;
}

export function FrontMatterPanel({ frontMatter, scriptKey, onSave, onClose }: FrontMatterPanelProps) {
  const [opened] = useState(frontMatter);
  const [forScript] = useState(scriptKey);
  const [f, setF] = useState<OpeningFields>(() => seedFields(frontMatter));
  const seededFree = useRef(f.free);
  const set = (patch: Partial<OpeningFields>) => setF((now) => ({ ...now, ...patch }));
  const save = async () => {
    if ((await onSave(openingPagesPatch(opened, f), forScript)) !== false) onClose();
  };
  const row = (id: string, label: string, field: keyof OpeningFields, placeholder?: string, area = false) => (
    <>
      <label htmlFor={id} className="opening__label">
        {label}
      </label>
      {area ? (
        <textarea id={id} className="insp-field" rows={3} placeholder={placeholder} value={String(f[field])} onChange={(e) => set({ [field]: e.target.value })} />
      ) : (
        <input id={id} type="text" className="insp-field" placeholder={placeholder} autoFocus={field === 'title'} value={String(f[field])} onChange={(e) => set({ [field]: e.target.value })} />
      )}
    </>
  );
  return (
    <Sheet
      title="Opening Pages"
      subtitle="Title page, Characters page, then optional opening notes. You choose the content."
      width={640}
      onClose={onClose}
      onDefault={() => void save()}
      footer={
        <>
          <span className="sheet__spacer" />
          <Button onClick={onClose}>Cancel</Button>
          <Button treatment="primary" data-tutorial="opening-save" onClick={() => void save()}>
            Save
          </Button>
        </>
      }
    >
      <div className="opening__form">
        {row('opening-title', 'Title', 'title')}
        {row('opening-credit', 'Credit', 'credit', 'a play by')}
        {row('opening-authors', 'Authors', 'authors', 'comma-separated')}
        {row('opening-contact', 'Contact', 'contact', 'one line per row · address, agent…', true)}
        {row('opening-date', 'Draft date', 'draftDate')}
      </div>
      <div className="opening__free">
        <Switch
          on={f.free}
          label="Write the title page freely"
          onChange={(on) => {
            // The first time on, the free text starts from the fields as they are now.
            if (on && !seededFree.current) {
              seededFree.current = true;
              set({ free: true, freeText: titlePageText(fieldsAsFrontMatter(f)) });
            } else set({ free: on });
          }}
        />
        {f.free ? <FrontPageEditor value={f.freeText} onChange={(freeText) => set({ freeText })} label="Title page text" /> : null}
      </div>
      <section className="opening__notes" data-tutorial="opening-notes">
        <h3 className="opening__heading">Opening Notes</h3>
        <p className="opening__note">An optional page for setting, time, place, a dedication or other notes. Write your own headings, or leave it empty to omit the page.</p>
        <FrontPageEditor value={f.notes} onChange={(notes) => set({ notes })} label="Opening notes text" />
        <div className="opening__place">
          <span className="opening__label">Place opening notes</span>
          <Segmented
            size="small"
            label="Place opening notes"
            value={f.notesFirst ? 'before' : 'after'}
            onChange={(id) => set({ notesFirst: id === 'before' })}
            options={[
              { id: 'after', label: 'After Characters' },
              { id: 'before', label: 'Before Characters' },
            ]}
          />
        </div>
      </section>
      <p className="opening__note">Edit the Characters page in Cast. Export lets you choose which opening pages to include.</p>
    </Sheet>
  );
}
