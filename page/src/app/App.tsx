import { PlaysPreview } from './plays-preview';
import { QuitGate } from './QuitGate';
import { keyStyle, systemWords } from './system-style';

/** The root the boot renders until the application shell takes its place. */
export function App() {
  return (
    <main data-testid="app-root" data-keys={keyStyle()} data-file-manager={systemWords().fileManager}>
      Vorlandine
      <PlaysPreview />
      <QuitGate />
    </main>
  );
}
